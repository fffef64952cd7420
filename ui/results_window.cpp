#include "results_window.h"

#include "controls.h"
#include "grading.h"
#include "identification_window.h"
#include "installation.h"
#include "look.h"
#include "question_window.h"
#include "results_file.h"
#include "settings_readings.h"
#include "settings_window.h"
#include "window_set.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zant::ui {

ResultsWindow::ResultsWindow(WindowSet &windows)
    : ProgramWindow(u"Сумма", u"Результат теста"_s, 5625, 3225)
    , m_windows(windows)
{
    m_score = makeEntry(this, {u"txtFullSumma", 4920, 1065, 615, 510}, Entry::Centred, u"0"_s);
    m_score->setReadOnly(true);
    m_score->setEnabled(false);
    makeLabel(this, {u"lblСумма", 120, 1080, 4695, 375}, u"Количество правильных ответов"_s);
    makeLabel(this, {u"lblОценка", 120, 1800, 4695, 375}, u"Оценка"_s);
    QPushButton *ok =
        makeButton(this, {u"CommandOK", 2160, 2520, 1215, 495}, kOkCaption, Default::No);
    m_grade = makeEntry(this, {u"Bals", 4920, 1800, 615, 510}, Entry::Centred, u"0"_s);
    m_grade->setEnabled(false);
    // Disabled as designed, yet the count and the grade are what the
    // examinee reads here.
    useReadableDisabledText(m_score);
    useReadableDisabledText(m_grade);
    ok->setFocus();

    // The count is taken over from the question window and graded
    // against the configured count, once; later showings change nothing.
    m_score->setText(m_windows.question().scoreText());
    const double count = readQuestionCount(m_windows.settings().questionCountText()).value_or(0.0);
    m_grade->setText(gradeFor(m_score->text().toDouble(), count));

    connect(ok, &QPushButton::clicked, this, &ResultsWindow::pressOk);
}

Expected<QString> ResultsWindow::writeResults() const
{
    return writeResultsFile(m_windows.installation().resultsDirectory,
                            m_windows.identification().surnameText(), m_score->text(),
                            m_grade->text());
}

void ResultsWindow::pressOk()
{
    // The result is still on screen when it cannot be written: once the
    // problem is mended, OK can be pressed again. Leaving now would lose it.
    if (const Expected<QString> written = writeResults(); !written) {
        showMessage(this, written.error());
        return;
    }
    if (askToLeave(this))
        m_windows.end();
    else
        show();
}

} // namespace zant::ui
