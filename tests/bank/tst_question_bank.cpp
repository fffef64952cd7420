#include "bank/question_bank.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace zant;

namespace {

BankEntry entry(int index)
{
    const QString n = QString::number(index);
    return BankEntry{u"вопрос "_s + n, u"А"_s + n, u"Б"_s + n, u"В"_s + n, u"Г"_s + n, u"Б"_s + n};
}

QuestionBank bankOf(int count)
{
    QuestionBank bank;
    for (int i = 0; i < count; ++i)
        bank.appendEntry(entry(i));
    return bank;
}

// Every list holds the texts of the same entries in the same order.
void verifyHolds(const QuestionBank &bank, const QList<int> &indices)
{
    using L = QuestionBank::List;
    for (L list : {L::Question, L::A, L::B, L::C, L::D, L::Answer})
        QCOMPARE(bank.list(list).size(), indices.size());
    for (qsizetype p = 0; p < indices.size(); ++p)
        QCOMPARE(bank.entryAt(p), entry(indices[p]));
}

} // namespace

class TestQuestionBank final : public QObject
{
    Q_OBJECT

private slots:
    void appendKeepsIndexOrder();
    void removeMovesLaterEntriesUp_data();
    void removeMovesLaterEntriesUp();
    void removingEveryEntryEmptiesAllLists();
    void sharedQuestionTextsStaySeparateEntries();
};

void TestQuestionBank::appendKeepsIndexOrder()
{
    const QuestionBank bank = bankOf(112);
    QList<int> all;
    for (int i = 0; i < 112; ++i)
        all << i;
    verifyHolds(bank, all);
    QCOMPARE(bank.list(QuestionBank::List::Answer).front(), u"Б0"_s);
}

void TestQuestionBank::removeMovesLaterEntriesUp_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("left");

    QTest::newRow("first") << 0 << QList<int>{1, 2, 3, 4};
    QTest::newRow("middle") << 2 << QList<int>{0, 1, 3, 4};
    QTest::newRow("last") << 4 << QList<int>{0, 1, 2, 3};
}

void TestQuestionBank::removeMovesLaterEntriesUp()
{
    QFETCH(int, position);
    QFETCH(QList<int>, left);

    QuestionBank bank = bankOf(5);
    bank.removeEntryAt(position);
    verifyHolds(bank, left);
}

void TestQuestionBank::removingEveryEntryEmptiesAllLists()
{
    QuestionBank bank = bankOf(112);
    for (int i = 0; i < 112; ++i)
        bank.removeEntryAt(bank.size() / 2);
    verifyHolds(bank, {});
    QVERIFY(bank.isEmpty());
}

void TestQuestionBank::sharedQuestionTextsStaySeparateEntries()
{
    QuestionBank bank;
    const BankEntry first{u"Каков срок?"_s, u"5 лет"_s,  u"10 лет"_s,
                          u"15 лет"_s,      u"20 лет"_s, u"20 лет"_s};
    const BankEntry second{u"Каков срок?"_s, u"1 год"_s,  u"2 года"_s,
                           u"3 года"_s,      u"4 года"_s, u"3 года"_s};
    bank.appendEntry(first);
    bank.appendEntry(second);
    bank.removeEntryAt(0);
    QCOMPARE(bank.size(), 1);
    QCOMPARE(bank.entryAt(0), second);
}

QTEST_GUILESS_MAIN(TestQuestionBank)
#include "tst_question_bank.moc"
