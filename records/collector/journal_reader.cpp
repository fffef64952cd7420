#include "journal_reader.h"

#include "base/file_access.h"
#include "base/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QSet>
#include <array>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zant {

namespace {

// What stands where the file stopped reading as JSON, in the teacher's
// words. A journal is written whole or not at all, so one that does not read
// was cut off (a disk that filled, a copy broken off) or changed by hand.
QString jsonFault(const QJsonParseError &error, qsizetype size)
{
    if (size == 0)
        return u"файл пуст"_s;
    // Stopped at the end: the file ends before the journal does.
    const bool atEnd = error.offset >= size;
    QString what;
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
        what = atEnd ? u"объект не закрыт"_s
                     : u"после значения нет ни запятой, ни закрывающей фигурной скобки"_s;
        break;
    case QJsonParseError::UnterminatedArray:
        what = atEnd ? u"список не закрыт"_s
                     : u"после значения в списке нет ни запятой, ни закрывающей квадратной "
                       u"скобки"_s;
        break;
    case QJsonParseError::UnterminatedString:
        what = u"текст в кавычках не закрыт"_s;
        break;
    case QJsonParseError::MissingNameSeparator:
        what = u"после имени поля нет двоеточия"_s;
        break;
    case QJsonParseError::MissingValueSeparator:
        what = u"между значениями нет запятой"_s;
        break;
    case QJsonParseError::IllegalValue:
        what = u"недопустимое значение"_s;
        break;
    case QJsonParseError::TerminationByNumber:
        what = u"файл кончается числом"_s;
        break;
    case QJsonParseError::IllegalNumber:
        what = u"недопустимое число"_s;
        break;
    case QJsonParseError::IllegalEscapeSequence:
        what = u"недопустимый знак после обратной косой черты"_s;
        break;
    case QJsonParseError::IllegalUTF8String:
        what = u"в тексте байты не в кодировке UTF-8"_s;
        break;
    case QJsonParseError::GarbageAtEnd:
        what = u"после конца объекта ещё что-то записано"_s;
        break;
    case QJsonParseError::MissingObject:
        what = u"нет объекта"_s;
        break;
    case QJsonParseError::DeepNesting:
        what = u"слишком глубокая вложенность"_s;
        break;
    case QJsonParseError::DocumentTooLarge:
        what = u"файл слишком велик"_s;
        break;
    default:
        what = u"запись не читается"_s;
        break;
    }
    if (atEnd)
        return u"файл обрывается на байте %1: %2 — журнал, похоже, обрезан"_s.arg(size).arg(what);
    return u"%1 (байт %2 из %3)"_s.arg(what).arg(error.offset).arg(size);
}

bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return number == static_cast<double>(static_cast<qint64>(number)) && number >= -2e9 &&
           number <= 2e9;
}

// A whole number of at least minimum, or why not.
Expected<int> wholeAtLeast(const QJsonObject &object, const QString &key, int minimum)
{
    const QJsonValue value = object.value(key);
    if (!isWholeNumber(value) || value.toInteger() < minimum)
        return Failure{u"«%1» не целое число от %2"_s.arg(key).arg(minimum)};
    return static_cast<int>(value.toInteger());
}

Expected<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return Failure{u"«%1» не строка"_s.arg(key)};
    return value.toString();
}

Expected<QDateTime> moment(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!value.isString() || !parsed.isValid())
        return Failure{u"«%1» не дата и время ISO 8601"_s.arg(key)};
    return parsed;
}

Expected<QList<AttemptAnswer>> answersOf(const QJsonValue &value, int bankEntries)
{
    if (!value.isArray())
        return Failure{u"«answers» не массив"_s};
    QList<AttemptAnswer> answers;
    QSet<int> seen;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const QString where = u"ответ %1: "_s.arg(i + 1);
        const Expected<int> entry = wholeAtLeast(object, u"entry"_s, 0);
        if (!entry)
            return Failure{where % entry.error()};
        if (entry.value() >= bankEntries) {
            return Failure{
                u"%1вопрос %2 вне банка из %3"_s.arg(where).arg(entry.value()).arg(bankEntries)};
        }
        if (seen.contains(entry.value()))
            return Failure{u"%1вопрос %2 задан дважды"_s.arg(where).arg(entry.value())};
        seen.insert(entry.value());
        AttemptAnswer answer;
        answer.entry = entry.value();
        const QJsonValue chosen = object.value(u"chosen"_s);
        const QString letter = chosen.toString();
        if (chosen.isString() && letter.size() == 1 && letter.front() >= u'A' &&
            letter.front() <= u'D') {
            answer.chosen = letter.front();
        } else if (!chosen.isNull()) {
            return Failure{where % u"«chosen» не A, B, C, D или null"_s};
        }
        const QJsonValue right = object.value(u"right"_s);
        if (!right.isBool())
            return Failure{where % u"«right» не true или false"_s};
        answer.right = right.toBool();
        const QJsonValue secondsLeft = object.value(u"secondsLeft"_s);
        if (!isWholeNumber(secondsLeft) || secondsLeft.toInteger() < 0)
            return Failure{where % u"«secondsLeft» не целое число от 0"_s};
        answer.secondsLeft = static_cast<int>(secondsLeft.toInteger());
        if (answer.right && !answer.chosen)
            return Failure{where % u"верный ответ без выбранной буквы"_s};
        answers.append(answer);
    }
    return answers;
}

Expected<JournalStatus> statusOf(const QJsonValue &value)
{
    const QString status = value.toString();
    if (status == u"in-progress")
        return JournalStatus::InProgress;
    if (status == u"finished")
        return JournalStatus::Finished;
    if (status == u"interrupted")
        return JournalStatus::Interrupted;
    return Failure{u"«status» не in-progress, finished или interrupted"_s};
}

} // namespace

QString accountName(uid_t uid)
{
    // getpwuid_r with a buffer of its own: the report may read on any thread.
    std::array<char, 4096> buffer{};
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

int Attempt::answered() const
{
    int count = 0;
    for (const AttemptAnswer &answer : answers)
        count += answer.chosen ? 1 : 0;
    return count;
}

Expected<Attempt> parseJournal(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Failure{u"не JSON: "_s + jsonFault(error, bytes.size())};
    if (!document.isObject())
        return Failure{u"не объект JSON"_s};
    const QJsonObject root = document.object();
    const QString format = root.value(u"format"_s).toString();
    if (format != kJournalFormat) {
        return Failure{u"формат «%1», а читается только «%2»"_s.arg(forDisplay(format),
                                                                    kJournalFormat.toString())};
    }

    Attempt attempt;
    const QJsonObject bank = root.value(u"bank"_s).toObject();
    attempt.bankSha256 = bank.value(u"sha256"_s).toString();
    if (!isSha256Hex(attempt.bankSha256))
        return Failure{u"«bank.sha256» не 64 шестнадцатеричные цифры"_s};
    const Expected<int> entries = wholeAtLeast(bank, u"entries"_s, 1);
    if (!entries)
        return Failure{u"bank: "_s % entries.error()};
    attempt.bankEntries = entries.value();

    for (const auto &[key, field] :
         {std::pair{u"computer"_s, &attempt.computer}, std::pair{u"account"_s, &attempt.account},
          std::pair{u"surname"_s, &attempt.surname}}) {
        Expected<QString> value = text(root, key);
        if (!value)
            return Failure{value.error()};
        *field = std::move(value).value();
    }
    const QJsonObject settings = root.value(u"settings"_s).toObject();
    const Expected<int> count = wholeAtLeast(settings, u"questionCount"_s, 0);
    const Expected<int> limit = wholeAtLeast(settings, u"timeLimitSeconds"_s, 0);
    if (!count || !limit)
        return Failure{u"settings: "_s % (!count ? count.error() : limit.error())};
    attempt.questionCount = count.value();
    attempt.timeLimitSeconds = limit.value();

    const Expected<QDateTime> started = moment(root, u"startedAt"_s);
    if (!started)
        return Failure{started.error()};
    attempt.startedAt = started.value();
    const Expected<JournalStatus> status = statusOf(root.value(u"status"_s));
    if (!status)
        return Failure{status.error()};
    attempt.status = status.value();

    Expected<QList<AttemptAnswer>> answers =
        answersOf(root.value(u"answers"_s), attempt.bankEntries);
    if (!answers)
        return Failure{answers.error()};
    attempt.answers = std::move(answers).value();
    if (attempt.answers.size() > attempt.questionCount) {
        return Failure{u"ответов %1, а вопросов в тесте %2"_s.arg(attempt.answers.size())
                           .arg(attempt.questionCount)};
    }

    int right = 0;
    for (const AttemptAnswer &answer : attempt.answers)
        right += answer.right ? 1 : 0;
    if (attempt.status == JournalStatus::Finished) {
        const Expected<int> score = wholeAtLeast(root, u"score"_s, 0);
        const Expected<int> grade = wholeAtLeast(root, u"grade"_s, 2);
        if (!score)
            return Failure{score.error()};
        if (!grade || grade.value() > 5)
            return Failure{u"«grade» не оценка от 2 до 5"_s};
        if (score.value() != right) {
            return Failure{
                u"счёт %1 не равен числу верных ответов %2"_s.arg(score.value()).arg(right)};
        }
        attempt.score = score.value();
        attempt.grade = grade.value();
    } else if (!root.value(u"score"_s).isNull() || !root.value(u"grade"_s).isNull()) {
        return Failure{u"счёт или оценка у незавершённой попытки"_s};
    }

    if (!root.value(u"endedAt"_s).isNull()) {
        const Expected<QDateTime> ended = moment(root, u"endedAt"_s);
        if (!ended)
            return Failure{ended.error()};
        attempt.endedAt = ended.value();
    }

    const QJsonObject resultsFile = root.value(u"resultsFile"_s).toObject();
    const Expected<QString> resultsName = text(resultsFile, u"name"_s);
    if (!resultsName)
        return Failure{u"resultsFile: "_s % resultsName.error()};
    attempt.resultsFileName = resultsName.value();
    attempt.resultsWritten = resultsFile.value(u"written"_s).toBool();
    return attempt;
}

Expected<JournalCollection>
collectJournals(const QString &directory, const std::function<void(qsizetype, qsizetype)> &progress)
{
    const Expected<int> opened = openCollectedFolder(directory);
    if (!opened)
        return Failure{opened.error()};
    const int folderFd = opened.value();
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });

    // Every kind of entry is listed, so that a link, a pipe or a device under
    // a journal's name is named, not passed over; a folder is passed over.
    JournalCollection collection;
    const QStringList names = QDir(directory).entryList(
        QStringList{u"*"_s + kJournalSuffix.toString()},
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    qsizetype done = 0;
    for (const QString &fileName : names) {
        if (progress)
            progress(done++, names.size());
        const QString path = QDir(directory).filePath(fileName);
        const QByteArray name = QFile::encodeName(fileName);
        struct stat status = {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(status.st_mode))
            continue;
        const Expected<QByteArray> bytes = readCollectedFile(folderFd, name);
        Expected<Attempt> attempt =
            bytes ? parseJournal(bytes.value()) : Expected<Attempt>(Failure{bytes.error()});
        if (attempt) {
            attempt.value().path = path;
            attempt.value().owner = accountName(status.st_uid);
            collection.attempts.append(std::move(attempt).value());
        } else {
            collection.leftOut.append({path, attempt.error()});
        }
    }
    if (progress)
        progress(names.size(), names.size());
    return collection;
}

} // namespace zant
