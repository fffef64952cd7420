#include "command_line.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zant {

CommandLine CommandLine::read(const QStringList &arguments, const QList<CommandLineOption> &options,
                              bool doubleDashEnds)
{
    using Kind = Item::Kind;
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool isOption = !optionsEnded && argument.startsWith(u'-') && argument != u"-";
        if (!isOption) {
            line.m_items.append({Kind::Argument, argument, argument, {}});
            continue;
        }
        if (doubleDashEnds && argument == u"--") {
            optionsEnded = true;
            continue;
        }
        Item item{Kind::Unknown, argument, argument, {}};
        for (const CommandLineOption &option : options) {
            const QString &name = option.names.constFirst();
            const bool named = option.names.contains(argument);
            if (!option.takesValue) {
                if (named)
                    item = {Kind::Option, name, argument, {}};
            } else if (named && i + 1 == arguments.size()) {
                item = {Kind::MissingValue, name, argument, option.missingValue};
            } else if (named || argument.startsWith(name + u'=')) {
                const QString value = named ? arguments.at(++i) : argument.sliced(name.size() + 1);
                item = {Kind::Option, name, argument, value};
                if (option.check) {
                    if (const Expected<> checked = option.check(value); !checked)
                        item = {Kind::RefusedValue, name, argument, checked.error()};
                }
            }
            if (item.kind != Kind::Unknown)
                break;
        }
        line.m_items.append(item);
    }
    return line;
}

bool CommandLine::isSet(QStringView name) const
{
    return std::any_of(m_items.begin(), m_items.end(), [name](const Item &item) {
        return item.kind == Item::Kind::Option && item.name == name;
    });
}

QString CommandLine::value(QStringView name) const
{
    QString last;
    for (const Item &item : m_items) {
        if (item.kind == Item::Kind::Option && item.name == name)
            last = item.value;
    }
    return last;
}

QStringList CommandLine::arguments() const
{
    QStringList found;
    for (const Item &item : m_items) {
        if (item.kind == Item::Kind::Argument)
            found.append(item.name);
    }
    return found;
}

Expected<> CommandLine::firstFault(const Words &words, qsizetype mostArguments,
                                   const QStringList &allowed) const
{
    using Kind = Item::Kind;
    qsizetype seen = 0;
    for (const Item &item : m_items) {
        const bool foreign =
            item.kind != Kind::Argument && !allowed.isEmpty() && !allowed.contains(item.name);
        if (item.kind == Kind::Unknown || foreign)
            return Failure{words.unknownOption.arg(item.written)};
        if (item.kind == Kind::MissingValue || item.kind == Kind::RefusedValue)
            return Failure{item.value};
        if (item.kind == Kind::Argument && ++seen > mostArguments)
            return Failure{words.surplusArgument.arg(item.name)};
    }
    return {};
}

} // namespace zant
