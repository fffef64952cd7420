#include "html_report.h"

#include "base/text.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

QString escaped(const QString &text)
{
    QString out = text.toHtmlEscaped();
    // Control characters have no business in a page; show them as "?".
    for (QChar &c : out) {
        if (isControlCharacter(c.unicode()))
            c = u'?';
    }
    return out;
}

QString comma(double value, int decimals)
{
    // No "-0,000" for a value that rounds to nothing.
    const double shown = std::abs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
    return QString::number(shown, 'f', decimals).replace(u'.', u',');
}

// A minimal SVG writer: the three charts need bars, points, lines and text.
class Svg
{
public:
    Svg(int width, int height, const QString &title)
        : m_width(width)
        , m_height(height)
    {
        m_body += u"<title>%1</title>"_s.arg(escaped(title));
    }
    void rect(double x, double y, double w, double h, QStringView cls)
    {
        m_body += u"<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" class=\"%5\"/>"_s.arg(x)
                      .arg(y)
                      .arg(w)
                      .arg(h)
                      .arg(cls);
    }
    void line(double x1, double y1, double x2, double y2, QStringView cls)
    {
        m_body += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" class=\"%5\"/>"_s.arg(x1)
                      .arg(y1)
                      .arg(x2)
                      .arg(y2)
                      .arg(cls);
    }
    void circle(double x, double y, double r, QStringView cls, const QString &tip)
    {
        m_body +=
            u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\" class=\"%4\"><title>%5</title></circle>"_s.arg(x)
                .arg(y)
                .arg(r)
                .arg(cls, escaped(tip));
    }
    void text(double x, double y, const QString &content, QStringView anchor = u"middle")
    {
        m_body += u"<text x=\"%1\" y=\"%2\" text-anchor=\"%3\">%4</text>"_s.arg(x).arg(y).arg(
            anchor, escaped(content));
    }
    QString toString() const
    {
        return u"<svg viewBox=\"0 0 %1 %2\" width=\"%1\" "
               u"height=\"%2\" role=\"img\">"_s.arg(m_width)
                   .arg(m_height) %
               m_body % u"</svg>";
    }

private:
    int m_width;
    int m_height;
    QString m_body;
};

constexpr int kChartWidth = 320;
constexpr int kChartHeight = 220;
constexpr double kLeft = 40;
constexpr double kRight = 10;
constexpr double kTop = 24;
constexpr double kBottom = 36;

// Room above the tallest bar for its count, so that it stays clear of the
// title.
constexpr double kCountRoom = 14;
constexpr QStringView kNoData = u"нет данных";

// Bars over labelled categories, the counts above them; "нет данных" when
// every count is 0.
QString barChart(const QString &title, const QStringList &labels, const QList<int> &counts,
                 const QString &axis)
{
    Svg svg(kChartWidth, kChartHeight, title);
    svg.text(kChartWidth / 2.0, 16, title);
    const int top = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
    const double plotWidth = kChartWidth - kLeft - kRight;
    const double plotHeight = kChartHeight - kTop - kBottom;
    const double barRoom = plotHeight - kCountRoom;
    const double slot = plotWidth / static_cast<double>(counts.size());
    const bool empty =
        std::all_of(counts.cbegin(), counts.cend(), [](int count) { return count == 0; });
    svg.line(kLeft, kTop + plotHeight, kLeft + plotWidth, kTop + plotHeight, u"axis");
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const double h = barRoom * counts.at(i) / top;
        const double x = kLeft + slot * static_cast<double>(i);
        if (!empty) {
            svg.rect(x + slot * 0.15, kTop + plotHeight - h, slot * 0.7, h, u"bar");
            svg.text(x + slot / 2, kTop + plotHeight - h - 3, QString::number(counts.at(i)));
        }
        svg.text(x + slot / 2, kTop + plotHeight + 14, labels.at(i));
    }
    if (empty)
        svg.text(kLeft + plotWidth / 2, kTop + plotHeight / 2, kNoData.toString());
    svg.text(kChartWidth / 2.0, kChartHeight - 6, axis);
    return svg.toString();
}

QString scatterChart(const ItemAnalysis &items)
{
    const QString title = u"Лёгкость и различение вопросов"_s;
    Svg svg(kChartWidth, kChartHeight + 20, title);
    svg.text(kChartWidth / 2.0, 16, title);
    const double plotWidth = kChartWidth - kLeft - kRight;
    const double plotHeight = kChartHeight + 20 - kTop - kBottom;
    // Facility 0 to 1 across, discrimination -1 to 1 up, a point's radius
    // inside the axes at either end.
    constexpr double kInset = 6;
    const auto px = [&](double facility) {
        return kLeft + kInset + (plotWidth - 2 * kInset) * facility;
    };
    const auto py = [&](double d) {
        return kTop + kInset + (plotHeight - 2 * kInset) * (1 - d) / 2;
    };
    svg.line(kLeft, kTop, kLeft, kTop + plotHeight, u"axis");
    svg.line(kLeft, kTop + plotHeight, kLeft + plotWidth, kTop + plotHeight, u"axis");
    svg.line(kLeft, py(0), kLeft + plotWidth, py(0), u"zero");
    for (const double d : {-1.0, 0.0, 1.0})
        svg.text(kLeft - 6, py(d) + 4, QString::number(d, 'f', 0), u"end");
    for (const double f : {0.0, 0.5, 1.0})
        svg.text(px(f), kTop + plotHeight + 14, comma(f, 1));
    svg.text(kChartWidth / 2.0, kChartHeight + 14, u"лёгкость (доля верных); вверх — различение"_s);
    bool any = false;
    for (const ItemFigures &item : items.items) {
        if (!item.discrimination)
            continue;
        any = true;
        const QString tip =
            u"вопрос %1: лёгкость %2, различение %3%4"_s.arg(item.entry)
                .arg(comma(item.facility, 3), comma(*item.discrimination, 3),
                     item.flags.isEmpty() ? QString() : u" — "_s % item.flags.join(u"; "));
        svg.circle(px(item.facility), py(*item.discrimination), 4,
                   item.flags.isEmpty() ? u"point" : u"point flagged", tip);
    }
    if (!any)
        svg.text(kLeft + plotWidth / 2, kTop + plotHeight / 4, kNoData.toString());
    return svg.toString();
}

QString table(const QStringList &heading, const QList<QStringList> &rows,
              const QList<bool> &flagged, const QString &id)
{
    QString html = u"<table id=\"%1\"><thead><tr>"_s.arg(id);
    for (const QString &cell : heading)
        html += u"<th>" % escaped(cell) % u"</th>";
    html += u"</tr></thead><tbody>";
    for (qsizetype r = 0; r < rows.size(); ++r) {
        html += flagged.at(r) ? u"<tr class=\"flagged\">"_s : u"<tr>"_s;
        for (const QString &cell : rows.at(r))
            html += u"<td>" % escaped(cell) % u"</td>";
        html += u"</tr>";
    }
    return html % u"</tbody></table>\n";
}

QString optional(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QByteArray formatHtmlReport(const HtmlReportInputs &in)
{
    // The summary and the grade chart count the results files, as the
    // results table does.
    std::array<int, 6> ofGrade{};
    qint64 gradeSum = 0;
    for (const CollectedResult &result : in.results) {
        const int grade = std::clamp(result.record.grade, 0, 5);
        ofGrade.at(static_cast<std::size_t>(grade)) += 1;
        gradeSum += grade;
    }
    const QString mean =
        in.results.isEmpty()
            ? u"—"_s
            : comma(static_cast<double>(gradeSum) / static_cast<double>(in.results.size()), 2);

    QList<int> bins(10, 0);
    for (const double percent : in.scorePercents)
        bins[std::clamp(static_cast<int>(std::floor(percent / 10)), 0, 9)] += 1;
    QStringList binLabels;
    for (int i = 0; i < 10; ++i)
        binLabels.append(QString::number(i * 10));

    QString html =
        u"<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        u"<title>Результаты теста ЗАНТ 2008</title><style>"
        u"@page{size:A4;margin:15mm}"
        u"body{font-family:sans-serif;font-size:10pt;margin:1em;color:#000}"
        u"h1{font-size:16pt}h2{font-size:13pt;margin-top:1.5em}"
        u"table{border-collapse:collapse;margin:.5em 0;page-break-inside:auto}"
        u"tr{page-break-inside:avoid}"
        u"th,td{border:1px solid #999;padding:2px 5px;text-align:left;vertical-align:top}"
        u"th{background:#eee}tr.flagged td{background:#fde2c8}"
        u".charts svg{margin:0 1em 1em 0;vertical-align:top}"
        u"svg text{font-size:10px;font-family:sans-serif}"
        u".bar{fill:#4a78b0}.axis{stroke:#000;stroke-width:1}.zero{stroke:#999;stroke-dasharray:3 "
        u"3}"
        u".point{fill:#4a78b0}.point.flagged{fill:#d0401b}"
        u"</style></head><body>\n"_s;
    html += u"<h1>Результаты теста ЗАНТ 2008</h1>\n<p>Отчёт составлен %1.</p>\n"_s.arg(
        escaped(in.generatedAt.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s)));
    html += u"<h2>Сводка</h2>\n<ul id=\"summary\"><li>Экзаменуемых: %1</li><li>Попыток: %2</li>"_s
                .arg(in.results.size())
                .arg(in.attempts.size());
    for (int grade = 5; grade >= 2; --grade) {
        html += u"<li>С оценкой %1: %2</li>"_s.arg(grade).arg(
            ofGrade.at(static_cast<std::size_t>(grade)));
    }
    html += u"<li>Средняя оценка: %1</li></ul>\n"_s.arg(mean);

    html += u"<div class=\"charts\">"_s;
    html += barChart(u"Оценки"_s, {u"2"_s, u"3"_s, u"4"_s, u"5"_s},
                     {ofGrade[2], ofGrade[3], ofGrade[4], ofGrade[5]}, u"оценка"_s);
    html +=
        barChart(u"Верные ответы, %"_s, binLabels, bins, u"доля верных, % (завершённые попытки)"_s);
    html += scatterChart(in.items);
    html += u"</div>\n"_s;

    html += u"<h2>Файлы результатов</h2>\n"_s;
    QList<QStringList> rows;
    QList<bool> flagged;
    for (const CollectedResult &result : in.results) {
        rows.append({result.record.surname, QString::number(result.record.score),
                     QString::number(result.record.grade),
                     result.modified.toString(u"yyyy-MM-dd HH:mm"_s)});
        flagged.append(false);
    }
    html +=
        table({u"Фамилия"_s, u"Ответов"_s, u"Оценка"_s, u"Изменён"_s}, rows, flagged, u"results"_s);

    html += u"<h2>Попытки</h2>\n"_s;
    rows.clear();
    flagged.clear();
    for (const AttemptRow &row : in.attempts) {
        rows.append({row.started.isValid()
                         ? row.started.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)
                         : QString(),
                     row.surname, row.account, row.computer, optional(row.count),
                     optional(row.timeLimitSeconds), optional(row.answered), optional(row.score),
                     optional(row.grade), row.status, row.flags.join(u"; ")});
        flagged.append(!row.flags.isEmpty());
    }
    html +=
        table({u"Начало"_s, u"Фамилия"_s, u"Учётная запись"_s, u"Компьютер"_s, u"Вопросов"_s,
               u"Время, с"_s, u"Отвечено"_s, u"Верно"_s, u"Оценка"_s, u"Состояние"_s, u"Отметки"_s},
              rows, flagged, u"attempts"_s);

    html += u"<h2>Вопросы</h2>\n<p>Банк %1 (%2), завершённых попыток: %3.</p>\n"_s
                .arg(escaped(in.items.bankSha256.isEmpty() ? u"—"_s : in.items.bankSha256),
                     in.items.bankKnown ? u"встроенный"_s : u"неизвестен: без ключей и текстов"_s)
                .arg(in.items.attempts);
    rows.clear();
    flagged.clear();
    for (const ItemFigures &item : in.items.items) {
        rows.append({QString::number(item.entry), QString::number(item.asked),
                     QString::number(item.right), comma(item.facility, 3),
                     item.discrimination ? comma(*item.discrimination, 3) : QString(),
                     QString::number(item.chosen[0]), QString::number(item.chosen[1]),
                     QString::number(item.chosen[2]), QString::number(item.chosen[3]),
                     item.key ? QString(*item.key) : QString(), item.flags.join(u"; "),
                     item.question});
        flagged.append(!item.flags.isEmpty());
    }
    html += table({u"Вопрос"_s, u"Задан"_s, u"Верно"_s, u"Лёгкость"_s, u"Различение"_s, u"A"_s,
                   u"B"_s, u"C"_s, u"D"_s, u"Ключ"_s, u"Отметки"_s, u"Текст"_s},
                  rows, flagged, u"items"_s);
    html += u"</body></html>\n"_s;
    return html.toUtf8();
}

} // namespace zant
