#include "results_window.h"

#include "accessibility.h"
#include "admin/installation.h"
#include "admin/settings_readings.h"
#include "announcements.h"
#include "controls.h"
#include "look.h"
#include "records/results_file.h"
#include "sitting/sitting.h"
#include "window_set.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace zant::ui {

ResultsWindow::ResultsWindow(WindowSet &windows)
    : ProgramWindow(u"Сумма", u"Результат теста"_s, 5625, 3225)
    , m_windows(windows)
{
    m_score = makeEntry(this, {u"txtFullSumma", 4920, 1065, 615, 510}, Entry::Centred, u"0"_s);
    m_score->setReadOnly(true);
    m_score->setEnabled(false);
    QLabel *scoreCaption =
        makeLabel(this, {u"lblСумма", 120, 1080, 4695, 375}, u"Количество правильных ответов"_s);
    QLabel *gradeCaption = makeLabel(this, {u"lblОценка", 120, 1800, 4695, 375}, u"Оценка"_s);
    QPushButton *ok =
        makeButton(this, {u"CommandOK", 2160, 2520, 1215, 495}, kOkCaption, Default::No);
    m_grade = makeEntry(this, {u"Bals", 4920, 1800, 615, 510}, Entry::Centred, u"0"_s);
    m_grade->setEnabled(false);
    // Each box is read with its caption as its name.
    scoreCaption->setBuddy(m_score);
    gradeCaption->setBuddy(m_grade);
    exposeReadOnlyText(m_score);
    exposeReadOnlyText(m_grade);
    // Disabled as designed, yet the count and the grade are what the
    // examinee reads here.
    useReadableDisabledText(m_score);
    useReadableDisabledText(m_grade);
    ok->setFocus();

    // The sitting's outcome, fixed once; later showings change nothing.
    const SittingOutcome outcome = m_windows.sitting().outcome();
    m_score->setText(zant::scoreText(outcome.score));
    m_grade->setText(QString::number(outcome.grade));
    // Read with the window when it opens: its boxes take no focus.
    setAccessibleDescription(spoken::result(
        m_score->text(),
        spoken::wholeCount(readQuestionCount(m_windows.sitting().questionCountText())),
        m_grade->text()));

    connect(ok, &QPushButton::clicked, this, &ResultsWindow::pressOk);
}

Expected<QString> ResultsWindow::writeResults() const
{
    return m_windows.sitting().keepResult();
}

QString ResultsWindow::scoreText() const
{
    return m_score->text();
}

QString ResultsWindow::gradeText() const
{
    return m_grade->text();
}

void ResultsWindow::pressOk()
{
    // The result is still on screen when it cannot be written: once the
    // problem is mended, OK can be pressed again. Leaving now would lose it.
    if (m_writing)
        return;
    m_writing = true;
    const Expected<QString> written = writeResults();
    m_writing = false;
    if (!written) {
        // A journal that could not be written either is named in the same box.
        const QString journal = m_windows.sitting().recordProblem();
        showMessage(this,
                    journal.isEmpty() ? written.error() : written.error() + u"\n"_s + journal);
        return;
    }
    // Written under another name: the examinee is told where it went. A
    // journal that could not be written into a folder every account shares
    // is said too (the teacher relies on it); the account's own journal
    // problem is said on standard error only.
    QStringList notices;
    if (const std::optional<QString> elsewhere =
            writtenElsewhere(m_windows.installation().resultsDirectory,
                             m_windows.sitting().surname(), written.value()))
        notices << *elsewhere;
    if (const QString journal = m_windows.sitting().recordProblem();
        m_windows.installation().systemWide && !journal.isEmpty())
        notices << journal;
    if (!notices.isEmpty())
        showMessage(this, notices.join(u'\n'));
    if (askToLeave(this))
        m_windows.end();
    else
        show();
}

} // namespace zant::ui
