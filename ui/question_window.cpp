#include "question_window.h"

#include "accessibility.h"
#include "admin/settings_readings.h"
#include "announcements.h"
#include "controls.h"
#include "geometry.h"
#include "look.h"
#include "window_set.h"

#include <QButtonGroup>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace zant::ui {

namespace {

// A disabled, read-only text box that wraps its text and never scrolls.
QTextEdit *makeTextBox(QWidget *window, const Place &place, qreal pointSize,
                       Qt::Alignment alignment)
{
    auto *box = new QTextEdit(window);
    put(box, place);
    box->setFont(windowFont(pointSize));
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setFocusPolicy(Qt::NoFocus);
    box->document()->setDefaultTextOption(QTextOption(alignment));
    // Nothing is ever undone in a box the examinee cannot type into.
    box->setUndoRedoEnabled(false);
    // Disabled, yet the examinee reads every word of it.
    useReadableDisabledText(box);
    return box;
}

// Puts a new text in a box, laid out once. QTextEdit::setPlainText rebuilds
// the whole document and then shapes the text a second time to find where
// its caret is, for a caret nobody sees; replacing the content in place gives
// the same blocks and formats. The glyphs the layout shaped are kept for the
// paint that follows, which would otherwise shape the text once more.
void showText(QTextEdit *box, const QString &text)
{
    if (box->toPlainText() == text)
        return;
    QTextCursor cursor(box->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    // The layout runs here, once.
    cursor.endEditBlock();
}

struct OptionRow
{
    Place letter;
    Place button;
    Place text;
};

// clang-format off
const OptionRow kRows[4] = {
    {{u"LabelA", 240, 2040, 255, 375}, {u"OptionA", 840, 2040, 255, 375}, {u"txtA", 1320, 1800, 9375, 1095}},
    {{u"LabelB", 240, 3240, 255, 375}, {u"OptionB", 840, 3240, 255, 375}, {u"txtB", 1320, 3000, 9375, 1095}},
    {{u"LabelC", 240, 4440, 255, 375}, {u"OptionC", 840, 4440, 255, 375}, {u"txtC", 1320, 4200, 9375, 1095}},
    {{u"LabelD", 240, 5520, 255, 375}, {u"OptionD", 840, 5520, 255, 375}, {u"txtD", 1320, 5400, 9375, 1095}},
};
// clang-format on

const QString kLetters[4] = {u"A"_s, u"B"_s, u"C"_s, u"D"_s};

// An option button that Tab visits whether or not it is the selected one of
// its group (Qt's own buttons leave the group after the first).
class OptionButton final : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QRadioButton::focusInEvent(event);
        if (QButtonGroup *buttons = group()) {
            for (QAbstractButton *button : buttons->buttons())
                button->setFocusPolicy(Qt::StrongFocus);
        }
    }
};

} // namespace

QuestionWindow::QuestionWindow(WindowSet &windows)
    : ProgramWindow(u"Тест", u"Вопрос"_s, 10650, 7140, Border::Sizable)
    , m_windows(windows)
    , m_sitting(windows.sitting())
{
    QIcon icon;
    icon.addFile(u":/icons/zant-test-32.png"_s, QSize(32, 32));
    icon.addFile(u":/icons/zant-test-16.png"_s, QSize(16, 16));
    setWindowIcon(icon);

    m_question = makeTextBox(this, {u"Вопрос1", 1320, 120, 9375, 1575}, 13.5, Qt::AlignHCenter);
    m_question->setPlainText(u"Для начала теста нажмите ОК\r\n"_s);
    exposeReadOnlyText(m_question, u"Вопрос"_s);

    m_group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        const OptionRow &row = kRows[i];
        auto *letter = new QLabel(kLetters[i], this);
        put(letter, row.letter);
        letter->setFont(windowFont());

        auto *option = new OptionButton(this);
        put(option, row.button);
        m_group->addButton(option, i);
        m_options[static_cast<std::size_t>(i)] = option;
        option->setAccessibleName(u"Вариант "_s + kLetters[i]);
        describeQuietly(option);

        m_optionTexts[static_cast<std::size_t>(i)] =
            makeTextBox(this, row.text, 12.0, Qt::AlignLeft);
        exposeReadOnlyText(m_optionTexts[static_cast<std::size_t>(i)],
                           u"Текст варианта "_s + kLetters[i]);
    }

    // The OK button has no font of its own: the application's default.
    m_ok = new QPushButton(kOkCaption, this);
    put(m_ok, {u"CommandOK", 120, 6600, 975, 495});
    m_ok->setAutoDefault(false);
    describeQuietly(m_ok);

    auto *clockCaption = new QLabel(u"Время до конца теста"_s, this);
    put(clockCaption, {u"Label1", 3840, 6600, 3015, 375});
    clockCaption->setFont(windowFont());

    m_clockLabel = new QLabel(this);
    put(m_clockLabel, {u"Label2", 7080, 6600, 855, 375});
    m_clockLabel->setFont(windowFont());
    m_clockLabel->setAlignment(Qt::AlignCenter);
    m_clockLabel->setAutoFillBackground(true);
    QPalette clockColours = m_clockLabel->palette();
    clockColours.setColor(QPalette::Window, Qt::black);
    clockColours.setColor(QPalette::WindowText, QColor(0, 255, 0));
    m_clockLabel->setPalette(clockColours);
    exposeClock(m_clockLabel, clockCaption);
    m_announcer = new TimeAnnouncer(this, m_clockLabel);

    // Tab visits OK, then the options D, C, A, B.
    setTabOrder(m_ok, m_options[3]);
    setTabOrder(m_options[3], m_options[2]);
    setTabOrder(m_options[2], m_options[0]);
    setTabOrder(m_options[0], m_options[1]);
    m_ok->setFocus();

    // Read once with the window before the first press: the count, the time
    // limit and the prompt. OK, which has the focus, repeats none of it.
    describeQuietly(this);
    const QString countAndLimit =
        spoken::countAndLimit(spoken::wholeCount(readQuestionCount(m_sitting.questionCountText())),
                              readTimeLimit(m_sitting.timeLimitText()).value_or(kDefaultTimeLimit));
    describeQuestion(this, m_ok, {});
    setQuietDescription(this, countAndLimit + u". "_s + m_question->toPlainText().trimmed());
    m_announcer->setBeforeStart(countAndLimit);

    // Never early: the clock counts the time itself, a tick only shows it.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &QuestionWindow::tick);
    connect(m_ok, &QPushButton::clicked, this, &QuestionWindow::pressOk);
}

std::optional<Letter> QuestionWindow::selectedLetter() const
{
    switch (m_group->checkedId()) {
    case 0:
        return Letter::A;
    case 1:
        return Letter::B;
    case 2:
        return Letter::C;
    case 3:
        return Letter::D;
    default:
        return std::nullopt;
    }
}

std::array<QString, 4> QuestionWindow::displayedOptions() const
{
    return {m_optionTexts[0]->toPlainText(), m_optionTexts[1]->toPlainText(),
            m_optionTexts[2]->toPlainText(), m_optionTexts[3]->toPlainText()};
}

QString QuestionWindow::scoreText() const
{
    return zant::scoreText(m_sitting.scoreSoFar());
}

void QuestionWindow::pressOk()
{
    if (m_pressing)
        return;
    m_pressing = true;
    m_sitting.press({selectedLetter(), displayedOptions()}, [this](Expected<PressStep> step) {
        m_pressing = false;
        // Nothing changed: the question stays, and OK may be pressed again.
        if (!step) {
            showMessage(this, step.error());
            return;
        }
        showStep(step.value());
    });
}

void QuestionWindow::showStep(const PressStep &step)
{
    setWindowTitle(step.caption);

    if (step.testEnded) {
        // Nothing depends on the clock once the test is over.
        m_timer.stop();
        m_windows.testEnded(WindowSet::TestEnd::LastPress);
        return;
    }

    if (const std::optional<ShownQuestion> &shown = step.shown) {
        showText(m_question, shown->question);
        for (std::size_t i = 0; i < 4; ++i)
            showText(m_optionTexts[i], shown->options[i]);
        for (std::size_t i = 0; i < 4; ++i)
            setQuietDescription(m_options[i], m_optionTexts[i]->toPlainText());
        describeQuestion(this, m_ok, shown->question);
    }
    if (step.selectOptionA)
        m_options[0]->setChecked(true);
    // Said once, wherever the focus is: the new question whole, with the
    // option that is checked.
    if (const std::optional<ShownQuestion> &shown = step.shown) {
        const std::optional<Letter> checked = selectedLetter();
        say(this,
            spoken::press(shown->number, spoken::wholeCount(shown->count),
                          m_question->toPlainText(), displayedOptions(),
                          checked ? std::optional<int>(static_cast<int>(*checked)) : std::nullopt),
            Urgency::Now);
    }

    // The first press starts the clock; later presses find it running and
    // leave its one-second period alone.
    if (step.switchClockOn && m_sitting.startClock())
        m_timer.start();
}

void QuestionWindow::tick()
{
    const TickOutcome outcome = m_sitting.tick();
    m_clockLabel->setText(outcome.label);
    m_announcer->clockChanged(outcome.label);
    if (outcome.timeUp) {
        m_timer.stop();
        m_windows.testEnded(WindowSet::TestEnd::TimeUp);
    }
}

} // namespace zant::ui
