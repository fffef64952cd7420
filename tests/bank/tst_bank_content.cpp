/*
 * Checks the built-in question bank as data: its size and order, the wording rules of its texts,
 * the one right option per entry, repeated texts, subject coverage, and the digest of its source
 * file. The bank is built once before the tests and copied into a list that the later tests read
 * but do not change, so an index there means the position in build order. Tests that need whole
 * text columns, or that add or remove entries, build a bank of their own. The last tests empty a
 * bank by random draws and by a full test run, matching each entry to its index by content and to
 * a separately written answer key. Exact counts are pinned, so an edit to the bank's texts can
 * require new numbers here.
 */
#include "bank/bank_content.h"
#include "bank/question_bank.h"
#include "base/bank_size.h"
#include "engine/test_run.h"
#include "engine/uniform_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
using zant::BankEntry;
using zant::QuestionBank;

namespace {

// Written out here as a literal, so that a bank that gains or loses entries fails instead of
// moving the expectation along with it.
constexpr qsizetype kEntryCount = 112;

// The right letter of every entry, in index order: the answer key an examiner
// would hold beside the printed test.
constexpr char kRightLetters[] = "AABACDCDBA"
                                 "DAABCBCACB"
                                 "CCDBCDABCD"
                                 "CABDACBBDC"
                                 "CCBCABDDDB"
                                 "CABDDBDADC"
                                 "BDABCDAADC"
                                 "DAABCDCDBC"
                                 "ACABABCDBD"
                                 "CACCAABCDB"
                                 "ABDACDDABB"
                                 "DA";
// Eleven rows of ten letters and one of two make 112; the extra one is the literal's terminating
// null. A letter dropped from or added to the key stops the build.
static_assert(sizeof kRightLetters == kEntryCount + 1);

// Index 0 to 3 stands for letter A to D. The other helpers and the test run rely on this order.
std::array<QString, 4> optionsOf(const BankEntry &e)
{
    return {e.optionA, e.optionB, e.optionC, e.optionD};
}

// The letter of the option that equals the answer, or '?' unless exactly one does.
char rightLetter(const BankEntry &e)
{
    const std::array<QString, 4> options = optionsOf(e);
    // Counting first tells apart no match, one match and several. An answer equal to optionC alone
    // gives count 1 and offset 2, hence 'A' + 2 = 'C'.
    const auto count = std::count(options.begin(), options.end(), e.answer);
    if (count != 1)
        return '?';
    return static_cast<char>(
        'A' + (std::find(options.begin(), options.end(), e.answer) - options.begin()));
}

// Joins the options in their A to D order, so the same four texts in another order give a
// different key. The tab cannot blur where one option ends, because isAllowed rejects tabs inside
// texts.
QString optionKey(const BankEntry &e)
{
    return QStringList{e.optionA, e.optionB, e.optionC, e.optionD}.join(u'\t');
}

// The range А to я is contiguous in Unicode but leaves out Ё and ё, which are therefore tested
// separately. Of the Latin letters just I, V and X pass, as in Roman numerals, so a Latin
// lookalike of a Cyrillic letter is caught. Tabs and line breaks fail too.
bool isAllowed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё' || (u >= u'0' && u <= u'9') ||
           QStringView(u" IVX,-./;?%…").contains(c);
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. Rename such a pair together.
class TestBankContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void buildsAllEntriesInOrder();
    void quotedEntries_data();
    void quotedEntries();
    void entriesSharingTexts();
    void everyEntryHasOneRightOption();
    void rightLetterCounts();
    void textsAreCleanSingleLines_data();
    void textsAreCleanSingleLines();
    void questionEndings();
    void totalSize();
    void repeatedQuestions();
    void optionGroups();
    void recurringOptionTexts();
    void coversSubject_data();
    void coversSubject();
    void drawsEveryEntryOnce();
    void testRunAsksEveryEntryOnce();
    void hashIsTheFilesSha256();

private:
    // Filled by initTestCase in build order and left unchanged afterwards; index i here is also
    // index i in kRightLetters.
    QList<BankEntry> m_entries;
};

// Qt Test calls this slot by its name before the first test, so every test finds the list filled.
void TestBankContent::initTestCase()
{
    QuestionBank bank;
    zant::buildQuestionBank(bank);
    for (qsizetype p = 0; p < bank.size(); ++p)
        m_entries.append(bank.entryAt(p));
}

void TestBankContent::buildsAllEntriesInOrder()
{
    QuestionBank bank;
    zant::buildQuestionBank(bank);
    QCOMPARE(bank.size(), kEntryCount);
    // The six texts of an entry live in parallel lists, so each list must have the full length or
    // entries would be put together from texts that do not belong together.
    for (auto list : {QuestionBank::List::Question, QuestionBank::List::A, QuestionBank::List::B,
                      QuestionBank::List::C, QuestionBank::List::D, QuestionBank::List::Answer})
        QCOMPARE(bank.list(list).size(), kEntryCount);

    // A second build appends the same entries again, in the same order.
    zant::buildQuestionBank(bank);
    // Building does not clear the bank first: after two builds position 112 holds entry 0 again,
    // and position 223 holds entry 111.
    QCOMPARE(bank.size(), 2 * kEntryCount);
    for (qsizetype p = 0; p < kEntryCount; ++p)
        QCOMPARE(bank.entryAt(kEntryCount + p), m_entries[p]);
}

// Pins three entries word for word, so that a shift in the order or a swap of columns shows up
// against literal text. The column names and types must match the QFETCH calls in quotedEntries.
void TestBankContent::quotedEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("letter");

    QTest::newRow("0") << 0
                       << u"Что из нижеперечисленного не является задачей проведения патентного "
                          u"поиска?"_s
                       << QStringList{u"просмотр и отбор описаний изобретений"_s,
                                      u"определение уровня развития техники"_s,
                                      u"определение новизны технических решений"_s,
                                      u"определение патентной чистоты объектов техники"_s}
                       << u"A"_s;
    QTest::newRow("3") << 3
                       << u"Какой вид патентного поиска проводится для контроля деятельности "
                          u"конкурентов?"_s
                       << QStringList{u"именной"_s, u"тематический"_s, u"нумерационный"_s,
                                      u"поиск патентов-аналогов"_s}
                       << u"A"_s;
    QTest::newRow("41") << 41 << u"Какое требование не выдвигается к формуле изобретения?"_s
                        << QStringList{u"определенность"_s, u"лаконичность"_s,
                                       u"формализованность"_s, u"единства изобретения"_s}
                        << u"C"_s;
}

void TestBankContent::quotedEntries()
{
    QFETCH(int, index);
    QFETCH(QString, question);
    QFETCH(QStringList, options);
    QFETCH(QString, letter);

    const BankEntry &e = m_entries.at(index);
    QCOMPARE(e.question, question);
    QCOMPARE(e.optionA, options[0]);
    QCOMPARE(e.optionB, options[1]);
    QCOMPARE(e.optionC, options[2]);
    QCOMPARE(e.optionD, options[3]);
    // The letter becomes an offset from 'A': for entry 41, 'C' gives 2, so the answer must be the
    // third option, "формализованность".
    QCOMPARE(e.answer, options[letter.front().unicode() - u'A']);
}

void TestBankContent::entriesSharingTexts()
{
    // Entries 2 to 5 ask for different kinds of patent search with one set of options.
    for (int i = 2; i <= 5; ++i)
        QCOMPARE(optionKey(m_entries[i]), optionKey(m_entries[3]));
    // With the shared options, entry 2 is answered by B, "тематический", while entry 3 is answered
    // by A, "именной". Sharing options does not mean sharing the answer.
    QCOMPARE(rightLetter(m_entries[2]), 'B');
    QCOMPARE(QSet<QString>({m_entries[2].question, m_entries[3].question, m_entries[4].question,
                            m_entries[5].question})
                 .size(),
             4);

    // Entry 40 asks entry 41's question with four other options.
    QCOMPARE(m_entries[40].question, m_entries[41].question);
    // The two entries may not have a single option in common, whatever its letter, so each option
    // of entry 40 is looked up among all four of entry 41.
    const std::array<QString, 4> options41 = optionsOf(m_entries[41]);
    for (const QString &option : optionsOf(m_entries[40]))
        QVERIFY2(std::find(options41.begin(), options41.end(), option) == options41.end(),
                 qPrintable(option));
}

void TestBankContent::everyEntryHasOneRightOption()
{
    QSet<QString> seen;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const BankEntry &e = m_entries[i];
        const std::array<QString, 4> options = optionsOf(e);
        // A set drops duplicates, so a size below 4 means that two options read the same.
        QVERIFY2(QSet<QString>(options.begin(), options.end()).size() == 4,
                 qPrintable(u"entry %1 repeats an option"_s.arg(i)));
        QVERIFY2(rightLetter(e) != '?',
                 qPrintable(u"entry %1: the answer does not equal exactly one option"_s.arg(i)));

        // Entries may share a question or a set of options, but not all six texts. The draw and
        // test run checks depend on this, since they find an entry's index by its content and
        // indexOf would return the first of two equal entries.
        const QString whole = QStringList{e.question, optionKey(e), e.answer}.join(u'\n');
        QVERIFY2(!seen.contains(whole), qPrintable(u"entry %1 repeats another entry"_s.arg(i)));
        seen.insert(whole);
    }
}

// The four counts add up to 28 + 27 + 29 + 28 = 112, so no entry can be left under '?' while the
// bank keeps its size.
void TestBankContent::rightLetterCounts()
{
    QHash<char, int> count;
    for (const BankEntry &e : std::as_const(m_entries))
        ++count[rightLetter(e)];
    QCOMPARE(count.value('A'), 28);
    QCOMPARE(count.value('B'), 27);
    QCOMPARE(count.value('C'), 29);
    QCOMPARE(count.value('D'), 28);
}

// Gives each text column its own inclusive length limits. Lengths are QString sizes, which equal
// the number of characters here because every character isAllowed accepts takes one UTF-16 unit.
void TestBankContent::textsAreCleanSingleLines_data()
{
    QTest::addColumn<QuestionBank::List>("list");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");

    QTest::newRow("question") << QuestionBank::List::Question << 28 << 194;
    QTest::newRow("option A") << QuestionBank::List::A << 3 << 157;
    QTest::newRow("option B") << QuestionBank::List::B << 4 << 145;
    QTest::newRow("option C") << QuestionBank::List::C << 4 << 167;
    QTest::newRow("option D") << QuestionBank::List::D << 3 << 211;
    QTest::newRow("answer") << QuestionBank::List::Answer << 3 << 165;
}

void TestBankContent::textsAreCleanSingleLines()
{
    QFETCH(QuestionBank::List, list);
    QFETCH(int, shortest);
    QFETCH(int, longest);

    QuestionBank bank;
    zant::buildQuestionBank(bank);
    const QStringList &texts = bank.list(list);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString &text = texts[i];
        // The text is appended after arg has run, so a percent sign in it, which isAllowed
        // permits, is not taken for a placeholder.
        const QString where = u"entry %1: "_s.arg(i) + text;
        QVERIFY2(text.size() >= shortest && text.size() <= longest, qPrintable(where));
        // Stray spaces matter because answers are matched to options by exact equality: one
        // trailing space would leave an entry without a right option.
        QVERIFY2(!text.startsWith(u' ') && !text.endsWith(u' ') && !text.contains(u"  "_s),
                 qPrintable(where));
        QVERIFY2(std::all_of(text.begin(), text.end(), isAllowed), qPrintable(where));
    }
}

// Sorts each question into exactly one of three kinds of ending; an ellipsis may be the single
// character or three dots. The totals 98 + 4 + 10 cover all 112 entries.
void TestBankContent::questionEndings()
{
    int questionMark = 0;
    int ellipsis = 0;
    int none = 0;
    for (const BankEntry &e : std::as_const(m_entries)) {
        if (e.question.endsWith(u'?'))
            ++questionMark;
        else if (e.question.endsWith(u'…') || e.question.endsWith(u"..."_s))
            ++ellipsis;
        else
            ++none;
    }
    QCOMPARE(questionMark, 98);
    QCOMPARE(ellipsis, 4);
    QCOMPARE(none, 10);
}

void TestBankContent::totalSize()
{
    // The answer is counted as well as the option it repeats, so the right option's text enters
    // the sum twice. The limits allow an average of roughly 214 to 321 characters per entry.
    qsizetype characters = 0;
    for (const BankEntry &e : std::as_const(m_entries))
        characters += e.question.size() + e.optionA.size() + e.optionB.size() + e.optionC.size() +
                      e.optionD.size() + e.answer.size();
    QVERIFY2(characters >= 24000 && characters <= 36000, qPrintable(QString::number(characters)));
}

void TestBankContent::repeatedQuestions()
{
    QHash<QString, QList<qsizetype>> byQuestion;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        byQuestion[m_entries[i].question].append(i);

    // Maps the number of entries that share a question to the number of such questions. The
    // expected {2, 4}, {3, 3} means four questions asked twice and three asked three times, 17
    // entries together.
    QHash<qsizetype, int> textsByMultiplicity;
    for (const QList<qsizetype> &indices : std::as_const(byQuestion)) {
        if (indices.size() < 2)
            continue;
        ++textsByMultiplicity[indices.size()];

        // The same question each time with another set of options and another answer.
        QSet<QString> optionSets;
        QSet<QString> answers;
        for (qsizetype i : indices) {
            std::array<QString, 4> options = optionsOf(m_entries[i]);
            // Sorting makes the comparison ignore letters, so the same four options merely
            // reshuffled count as the same set and fail the check. optionKey would keep them
            // apart.
            std::sort(options.begin(), options.end());
            optionSets.insert(QStringList(options.begin(), options.end()).join(u'\t'));
            answers.insert(m_entries[i].answer);
        }
        const QString where = m_entries[indices.front()].question;
        QVERIFY2(optionSets.size() == indices.size(), qPrintable(where));
        QVERIFY2(answers.size() == indices.size(), qPrintable(where));
    }
    QCOMPARE(textsByMultiplicity, (QHash<qsizetype, int>{{2, 4}, {3, 3}}));
}

// Looks at the reverse case of repeatedQuestions: entries with identical options in identical
// order, which must then ask different questions.
void TestBankContent::optionGroups()
{
    QHash<QString, QList<qsizetype>> byOptions;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        byOptions[optionKey(m_entries[i])].append(i);

    int groups = 0;
    qsizetype members = 0;
    for (const QList<qsizetype> &indices : std::as_const(byOptions)) {
        if (indices.size() < 2)
            continue;
        ++groups;
        members += indices.size();
        QSet<QString> questions;
        for (qsizetype i : indices)
            questions.insert(m_entries[i].question);
        QVERIFY2(questions.size() == indices.size(),
                 qPrintable(u"a group repeats a question: entry %1"_s.arg(indices.front())));
    }
    QCOMPARE(groups, 10);
    QCOMPARE(members, 30);
    // Indices were appended in ascending order, so the list can be compared directly even though
    // the hash itself is unordered. It also shows that no entry beyond 2 to 5 uses these options.
    QCOMPARE(byOptions.value(optionKey(m_entries[2])), (QList<qsizetype>{2, 3, 4, 5}));
}

void TestBankContent::recurringOptionTexts()
{
    // Holds a set of entry indices per option text, so a text counts as recurring when different
    // entries use it. The options shared by entries 2 to 5 supply four of the 64.
    QHash<QString, QSet<qsizetype>> entriesByOption;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        for (const QString &option : optionsOf(m_entries[i]))
            entriesByOption[option].insert(i);
    }
    const auto recurring = std::count_if(entriesByOption.cbegin(), entriesByOption.cend(),
                                         [](const QSet<qsizetype> &in) { return in.size() > 1; });
    QCOMPARE(recurring, 64);
}

void TestBankContent::coversSubject_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("atLeast");

    // A pattern of word stems and the fewest entries whose question or
    // options must use it.
    QTest::newRow("patent search") << u"поиск"_s << 8;
    QTest::newRow("patent research") << u"патентн\\w+ (исследован|чистот)"_s << 4;
    QTest::newRow("IPC") << u"МПК|патентн\\w+ классификаци"_s << 8;
    QTest::newRow("Locarno") << u"Локарн"_s << 1;
    QTest::newRow("Nice") << u"Ниццк"_s << 1;
    QTest::newRow("novelty") << u"новизн"_s << 5;
    QTest::newRow("inventive step") << u"изобретательский уровень"_s << 4;
    QTest::newRow("claims") << u"формул"_s << 6;
    QTest::newRow("description") << u"описани"_s << 4;
    QTest::newRow("application") << u"заявк"_s << 15;
    QTest::newRow("examination") << u"экспертиз"_s << 6;
    QTest::newRow("term") << u"лет"_s << 6;
    QTest::newRow("Paris Convention") << u"Парижск"_s << 2;
    // Latin P, C and T do not pass isAllowed, so the abbreviation can occur in the texts just in
    // Cyrillic letters, and the pattern has to be typed in Cyrillic too.
    QTest::newRow("PCT") << u"РСТ|патентной кооперации"_s << 2;
    QTest::newRow("Eurasian patent") << u"евразийск"_s << 2;
    QTest::newRow("exclusive right") << u"исключительн\\w+ прав"_s << 6;
    QTest::newRow("licence") << u"лиценз"_s << 5;
    QTest::newRow("compulsory licence") << u"принудительн"_s << 1;
    QTest::newRow("prior use") << u"преждепользован"_s << 1;
    QTest::newRow("authorship") << u"авторств"_s << 2;
    QTest::newRow("employee's remuneration") << u"вознагражден"_s << 2;
}

void TestBankContent::coversSubject()
{
    QFETCH(QString, pattern);
    QFETCH(int, atLeast);

    // Without the Unicode option \w would match ASCII letters alone and the patterns that continue
    // a Cyrillic stem would find nothing. Ignoring case lets a stem match at the start of a
    // sentence as well.
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY2(re.isValid(), qPrintable(re.errorString()));
    // An entry counts once however often the pattern occurs in it. The answer is left out of the
    // searched text because it repeats one of the options.
    const auto uses = std::count_if(m_entries.cbegin(), m_entries.cend(), [&](const BankEntry &e) {
        return re.match(e.question + u'\t' + optionKey(e)).hasMatch();
    });
    QVERIFY2(uses >= atLeast, qPrintable(QString::number(uses)));
}

void TestBankContent::drawsEveryEntryOnce()
{
    // Draw the whole bank the way a test run does: a random position, the entry
    // there, its removal. Every entry must turn up once, with its own answer.
    QuestionBank bank;
    zant::buildQuestionBank(bank);
    // The fixed seed makes the sequence of draws repeatable, so a failure can be reproduced.
    QRandomGenerator random(2008);
    QList<bool> drawn(kEntryCount, false);
    while (!bank.isEmpty()) {
        // bounded gives a value from 0 up to but not including the size, and the loop condition
        // keeps the size above zero.
        const auto position = static_cast<qsizetype>(random.bounded(quint32(bank.size())));
        // The entry is copied before its removal because it is still needed afterwards. Positions
        // shift as the bank shrinks, so its original index is looked up by content below.
        const BankEntry e = bank.entryAt(position);
        bank.removeEntryAt(position);

        const qsizetype index = m_entries.indexOf(e);
        QVERIFY(index >= 0);
        QVERIFY2(!drawn[index], qPrintable(u"entry %1 drawn twice"_s.arg(index)));
        drawn[index] = true;
        // Compares the letter worked out from the drawn texts with the written key, which would
        // expose a removal that left the six lists out of step.
        QVERIFY2(rightLetter(e) == kRightLetters[index],
                 qPrintable(u"entry %1 answers %2"_s.arg(index).arg(QLatin1Char(rightLetter(e)))));
    }
    QVERIFY(!drawn.contains(false));
    for (auto list : {QuestionBank::List::Question, QuestionBank::List::A, QuestionBank::List::B,
                      QuestionBank::List::C, QuestionBank::List::D, QuestionBank::List::Answer})
        QVERIFY(bank.list(list).isEmpty());
}

void TestBankContent::testRunAsksEveryEntryOnce()
{
    // A whole test over the real bank with no question count, so that it runs
    // until the bank is empty, answering every entry with its key letter.
    QuestionBank bank;
    zant::buildQuestionBank(bank);
    zant::ClockSeededSource source;
    zant::TestRun run(bank, source);

    QList<bool> asked(kEntryCount, false);
    zant::PressInput input;
    // The first press carries no answer and brings up the first question. Each later press hands
    // in the answer to the entry shown and fetches the next one, until nothing is shown.
    zant::PressOutcome outcome = run.press(input);
    while (outcome.shown) {
        const BankEntry &e = *outcome.shown;
        const qsizetype index = m_entries.indexOf(e);
        QVERIFY(index >= 0);
        QVERIFY2(!asked[index], qPrintable(u"entry %1 asked twice"_s.arg(index)));
        asked[index] = true;

        // The input must describe the entry now on display, so both fields are set before the next
        // press replaces the outcome that e refers to. Key letter 'C' becomes 2, which relies on
        // Letter numbering A to D from 0.
        input.displayedOptions = optionsOf(e);
        input.selected = static_cast<zant::Letter>(kRightLetters[index] - 'A');
        outcome = run.press(input);
    }
    QVERIFY(outcome.testEnded);
    QVERIFY(!asked.contains(false));
    // Every answer was right, so the score must equal the number of entries, one point each.
    QCOMPARE(run.score(), int(kEntryCount));
}

void TestBankContent::hashIsTheFilesSha256()
{
    // The build has to define ZANT_QUESTIONS_TSV as a string literal with the path of the
    // questions file, since QStringLiteral accepts nothing else.
    QFile tsv(QStringLiteral(ZANT_QUESTIONS_TSV));
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    const QByteArray bytes = tsv.readAll();
    // An empty file also has a valid digest, so emptiness is ruled out on its own.
    QVERIFY(!bytes.isEmpty());
    const QString fileHash =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // toHex writes lowercase digits, so the built-in digest must be lowercase too. Any changed
    // byte in the file, even a line ending, makes the two differ.
    QCOMPARE(zant::builtInBankSha256(), fileHash);
    QCOMPARE(m_entries.size(), zant::kBankSize);
}

// Runs the tests without creating an application object; nothing here needs an event loop. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_APPLESS_MAIN(TestBankContent)
#include "tst_bank_content.moc"
