#pragma once

#include "results_collector.h"
#include "teacher_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace zant {

// The teacher's report as one self-contained HTML page: nothing is fetched
// from anywhere (no script, font, style sheet or image file), the charts are
// inline SVG drawn here, and the page prints on A4.
struct HtmlReportInputs
{
    // Sorted as the results table shows them.
    QList<CollectedResult> results;
    QList<AttemptRow> attempts;
    // The finished attempts' scores in per cent, for the histogram.
    QList<double> scorePercents;
    ItemAnalysis items;
    QDateTime generatedAt;
};

QByteArray formatHtmlReport(const HtmlReportInputs &inputs);

} // namespace zant
