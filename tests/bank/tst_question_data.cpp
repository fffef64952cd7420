#include "bank/question_data.h"

#include <QTest>

using namespace Qt::StringLiterals;
using zant::BankEntry;
using zant::parseQuestionData;
using zant::QuestionDataError;

namespace {

// One line of question data from six texts.
QByteArray questionLine(const QString &question, const QString &a, const QString &b,
                        const QString &c, const QString &d, const QString &answer)
{
    return QStringList{question, a, b, c, d, answer}.join(u'\t').toUtf8() + '\n';
}

const QByteArray kGood =
    questionLine(u"Какой срок?"_s, u"один"_s, u"два"_s, u"три"_s, u"четыре"_s, u"два"_s);

} // namespace

class TestQuestionData : public QObject
{
    Q_OBJECT

private slots:
    void refusesFaults_data();
    void refusesFaults();
    void acceptsWellFormedData_data();
    void acceptsWellFormedData();
};

void TestQuestionData::refusesFaults_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fault");

    const auto withQuestion = [](const QString &question) {
        return questionLine(question, u"один"_s, u"два"_s, u"три"_s, u"четыре"_s, u"два"_s);
    };

    QTest::newRow("stray byte") << QByteArray(kGood + "\xFF\t\n") << 2 << u"invalid UTF-8"_s;
    QTest::newRow("sequence cut at line end")
        << QByteArray(kGood + kGood.first(kGood.size() - 2) + '\n') << 2 << u"invalid UTF-8"_s;
    QTest::newRow("overlong encoding") << QByteArray("\xC0\xAF" + kGood) << 1 << u"invalid UTF-8"_s;
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80" + kGood) << 1 << u"invalid UTF-8"_s;
    QTest::newRow("five fields") << "Вопрос?\tа\tб\tв\tб\n"_ba << 1 << u"5 fields instead of 6"_s;
    QTest::newRow("seven fields") << QByteArray(kGood + kGood.chopped(1) + "\tдва\n") << 2
                                  << u"7 fields instead of 6"_s;
    QTest::newRow("empty line") << QByteArray(kGood + '\n' + kGood) << 2 << u"empty line"_s;
    QTest::newRow("blank line at the end")
        << QByteArray(kGood + kGood + '\n') << 3 << u"empty line"_s;
    QTest::newRow("no final line feed")
        << QByteArray(kGood + kGood.chopped(1)) << 2 << u"no line feed at the end of the line"_s;
    QTest::newRow("CR LF line ends")
        << QByteArray(kGood.chopped(1) + "\r\n") << 1 << u"carriage return in the line"_s;
    QTest::newRow("empty question") << withQuestion({}) << 1 << u"question is empty"_s;
    QTest::newRow("empty option C")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, {}, u"г"_s, u"а"_s) << 1
        << u"option C is empty"_s;
    QTest::newRow("blank at the start")
        << withQuestion(u" Вопрос?"_s) << 1 << u"blank at the start of question"_s;
    QTest::newRow("blank at the end")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"г "_s) << 1
        << u"blank at the end of answer"_s;
    QTest::newRow("double blank") << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"г  д"_s,
                                                  u"а"_s)
                                  << 1 << u"double blank in option D"_s;
    QTest::newRow("colon") << QByteArray(kGood + withQuestion(u"Вопрос:"_s)) << 2
                           << u"character U+003A not allowed in question"_s;
    QTest::newRow("Latin small letter")
        << withQuestion(u"Вопрос x?"_s) << 1 << u"character U+0078 not allowed in question"_s;
    QTest::newRow("Latin capital C")
        << withQuestion(u"Класс C?"_s) << 1 << u"character U+0043 not allowed in question"_s;
    QTest::newRow("guillemet") << questionLine(u"Вопрос?"_s, u"«а»"_s, u"б"_s, u"в"_s, u"г"_s,
                                               u"«а»"_s)
                               << 1 << u"character U+00AB not allowed in option A"_s;
    QTest::newRow("line separator")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б\u2028в"_s, u"в"_s, u"г"_s, u"а"_s) << 1
        << u"character U+2028 not allowed in option B"_s;
    QTest::newRow("byte order mark")
        << QByteArray("\xEF\xBB\xBF" + kGood) << 1 << u"character U+FEFF not allowed in question"_s;
    QTest::newRow("character beyond the BMP") << withQuestion(u"Вопрос \U0001F600?"_s) << 1
                                              << u"character U+1F600 not allowed in question"_s;
    QTest::newRow("NUL") << withQuestion(u"Вопрос"_s + QChar(0) + u'?') << 1
                         << u"character U+0000 not allowed in question"_s;
    QTest::newRow("answer equals no option")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"д"_s) << 1
        << u"answer equals no option"_s;
    QTest::newRow("answer differs in case")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"г"_s, u"Б"_s) << 1
        << u"answer equals no option"_s;
    QTest::newRow("answer equals two options")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"б"_s, u"б"_s) << 1
        << u"answer equals more than one option"_s;
    QTest::newRow("two options the same")
        << questionLine(u"Вопрос?"_s, u"а"_s, u"б"_s, u"в"_s, u"а"_s, u"в"_s) << 1
        << u"options A and D are the same"_s;
}

void TestQuestionData::refusesFaults()
{
    QFETCH(QByteArray, data);
    QFETCH(int, line);
    QFETCH(QString, fault);

    const zant::QuestionData result = parseQuestionData(data);
    QVERIFY2(!result, "the data was accepted");
    const QuestionDataError &error = result.error();
    QCOMPARE(error.line, line);
    QCOMPARE(error.fault, fault);
}

void TestQuestionData::acceptsWellFormedData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<BankEntry>>("entries");

    // Every kind of character the bank allows, and a right option at each end.
    const BankEntry first{u"Какой раздел МПК, глава XIV или IV, ёмкость 50%, 1/2; итог…?"_s,
                          u"Ёлка-1."_s,
                          u"вариант б"_s,
                          u"вариант в"_s,
                          u"вариант г"_s,
                          u"Ёлка-1."_s};
    const BankEntry second{u"Укажите срок"_s, u"5 лет"_s,  u"10 лет"_s,
                           u"15 лет"_s,       u"20 лет"_s, u"20 лет"_s};

    QTest::newRow("two entries") << QByteArray(questionLine(first.question, first.optionA,
                                                            first.optionB, first.optionC,
                                                            first.optionD, first.answer) +
                                               questionLine(second.question, second.optionA,
                                                            second.optionB, second.optionC,
                                                            second.optionD, second.answer))
                                 << QList<BankEntry>{first, second};
    QTest::newRow("no entries") << QByteArray() << QList<BankEntry>{};
}

void TestQuestionData::acceptsWellFormedData()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<BankEntry>, entries);

    const zant::QuestionData result = parseQuestionData(data);
    if (!result)
        QFAIL(qPrintable(u"line %1: %2"_s.arg(result.error().line).arg(result.error().fault)));
    QCOMPARE(result.value(), entries);
}

QTEST_APPLESS_MAIN(TestQuestionData)
#include "tst_question_data.moc"
