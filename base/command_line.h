#pragma once

#include "expected.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace zant {

// One option of a tool's command line: its names ("--csv"; "-h" and
// "--help"), and for one that takes a value ("--since DATE" or
// "--since=DATE") the tool's words when the value is missing at the end and
// a check of each value given.
struct CommandLineOption
{
    using Check = std::function<Expected<>(const QString &value)>;

    static CommandLineOption flag(QStringList names) { return {std::move(names), false, {}, {}}; }
    static CommandLineOption withValue(const QString &name, QString missingValue, Check check = {})
    {
        return {{name}, true, std::move(missingValue), std::move(check)};
    }

    QStringList names;
    bool takesValue = false;
    QString missingValue;
    Check check;
};

// The command line as one pass found it, in order: every option with its
// value, every other argument, and what did not read (an unknown option, a
// value missing at the end, a value its check refused), so that a tool with
// two sets of options can choose one and still name the first fault in order.
class CommandLine
{
public:
    struct Item
    {
        enum class Kind
        {
            Option,
            Argument,
            Unknown,
            MissingValue,
            RefusedValue
        };
        Kind kind = Kind::Argument;
        // The option's first name; for an argument or an unknown option, the
        // argument itself.
        QString name;
        // The argument as it was written ("--since=2024-05-01").
        QString written;
        // The option's value; for a refused value, the check's failure.
        QString value;
    };

    // Reads the arguments after the program's name. An argument that starts
    // with "-" is an option, except "-" itself; after "--" nothing is, when
    // doubleDashEnds, and otherwise "--" is an unknown option.
    static CommandLine read(const QStringList &arguments, const QList<CommandLineOption> &options,
                            bool doubleDashEnds);

    const QList<Item> &items() const { return m_items; }
    // Whether the option (by its first name) was given, and the value it was
    // given last (empty when none).
    bool isSet(QStringView name) const;
    QString value(QStringView name) const;
    QStringList arguments() const;

    // The words a tool gives what does not read.
    struct Words
    {
        // "%1" is the argument.
        QString unknownOption;
        QString surplusArgument;
    };
    // The first fault in order: an unknown option or one not among
    // `allowed` (its first names; empty allows every option read), a value
    // missing or refused, an argument beyond the first mostArguments.
    Expected<> firstFault(const Words &words, qsizetype mostArguments,
                          const QStringList &allowed = {}) const;

private:
    QList<Item> m_items;
};

} // namespace zant
