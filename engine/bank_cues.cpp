#include "bank_cues.h"

#include "bank_files.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>

namespace zant {

using namespace Qt::StringLiterals;

namespace {

constexpr double kRuleShare = 0.30;

// The same patterns as check_cues.py, on lower-case text. "исключительно" is
// the adverb; "исключительное право" is a term of the law and does not count.
const QRegularExpression &restrictingPattern()
{
    static const QRegularExpression pattern(
        u"(?<![а-яё])(только|всегда|никогда|исключительно|"
        u"любой|любая|любое|любые|любого|любому|любым|любом|любых|любыми|любую)(?![а-яё])"_s);
    return pattern;
}

const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(u"[а-яё]+"_s);
    return pattern;
}

qsizetype countMatches(const QRegularExpression &pattern, const QString &text)
{
    qsizetype n = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

QStringList words(const QString &text)
{
    QStringList out;
    for (auto it = wordPattern().globalMatch(text.toLower()); it.hasNext();)
        out.append(it.next().captured());
    return out;
}

// A crude stem: enough to match "патентного" with "патентный".
QString stem(const QString &word)
{
    return word.left(5);
}

using Options = std::array<QString, 4>;
using Picks = QList<int>;

Picks tiedBest(const std::array<qsizetype, 4> &scores)
{
    const qsizetype best = *std::max_element(scores.begin(), scores.end());
    Picks out;
    for (int k = 0; k < 4; ++k) {
        if (scores[static_cast<std::size_t>(k)] == best)
            out.append(k);
    }
    return out;
}

// The options at 0-based place rank when sorted longest first; ties share it.
Picks nthRank(const std::array<qsizetype, 4> &lengths, std::size_t rank)
{
    std::array<qsizetype, 4> order = lengths;
    std::sort(order.begin(), order.end(), std::greater<>());
    Picks out;
    for (int k = 0; k < 4; ++k) {
        if (lengths[static_cast<std::size_t>(k)] == order[rank])
            out.append(k);
    }
    return out;
}

// The index whose key differs when the other three share one key.
template <typename Key> Picks oddOne(const std::array<Key, 4> &keys)
{
    for (std::size_t k = 0; k < 4; ++k) {
        std::array<Key, 3> others;
        std::size_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            if (j != k)
                others[n++] = keys[j];
        }
        if (others[0] == others[1] && others[1] == others[2] && keys[k] != others[0])
            return {static_cast<int>(k)};
    }
    return {};
}

bool hasRestricting(const QString &text)
{
    return restrictingPattern().match(text.toLower()).hasMatch();
}

// Numbers, article references and list items in the text.
qsizetype specificity(const QString &text)
{
    static const QRegularExpression digits(u"\\d+"_s);
    static const QRegularExpression numberWords(
        u"(?<![а-яё])(одн|дв[уа]х?|тр[иеё]х?|четыр|пят|шест|сем|восем|девят|десят|"
        u"одиннадцат|двенадцат|двадцат|тридцат|сорок|шестнадцат|восемнадцат)[а-яё]*"_s);
    static const QRegularExpression references(u"(?<![а-яё])(ст|стат|пункт|п|гк|рф)(?![а-яё])"_s);
    static const QRegularExpression conjunctions(u"(?<![а-яё])(и|или)(?![а-яё])"_s);
    const QString low = text.toLower();
    const qsizetype numbers = countMatches(digits, low) + countMatches(numberWords, low);
    const qsizetype items = low.count(u',') + low.count(u';') + countMatches(conjunctions, low);
    return numbers + countMatches(references, low) + items;
}

// The grammatical shape of an option as far as it shows in the form: the
// ending of its first word and whether it is a clause with commas.
QString formKey(const QString &text)
{
    const QStringList all = words(text);
    const QString ending = all.isEmpty() ? text.left(1) : all.constFirst().right(2);
    return ending + (text.contains(u',') ? u"|,"_s : u"|"_s);
}

QString firstWord(const QString &text)
{
    return text.simplified().section(u' ', 0, 0).toLower();
}

struct RuleName
{
    const char16_t *rule;
    const char16_t *title;
};

constexpr std::array<RuleName, 12> kRules = {{
    {u"longest", u"самый длинный вариант"},
    {u"shortest", u"самый короткий вариант"},
    {u"second longest", u"второй по длине"},
    {u"second shortest", u"третий по длине"},
    {u"longest without a restricting word", u"самый длинный без ограничительного слова"},
    {u"only option with a restricting word", u"единственный с ограничительным словом"},
    {u"only option without a restricting word", u"единственный без ограничительного слова"},
    {u"any option without a restricting word", u"любой без ограничительного слова"},
    {u"most words of the question", u"больше всего слов вопроса"},
    {u"odd first word", u"особое первое слово"},
    {u"odd grammatical form", u"особая грамматическая форма"},
    {u"most specific", u"самый конкретный (числа, статьи, перечни)"},
}};

// For each rule in kRules order, the options it picks.
std::array<Picks, 12> rulePicks(const QString &question, const Options &options)
{
    std::array<qsizetype, 4> lengths{};
    std::array<qsizetype, 4> negated{};
    std::array<bool, 4> flags{};
    for (std::size_t k = 0; k < 4; ++k) {
        lengths[k] = options[k].size();
        negated[k] = -lengths[k];
        flags[k] = hasRestricting(options[k]);
    }
    std::array<Picks, 12> out;
    out[0] = tiedBest(lengths);
    out[1] = tiedBest(negated);
    out[2] = nthRank(lengths, 1);
    out[3] = nthRank(lengths, 2);

    Picks free;
    for (int k = 0; k < 4; ++k) {
        if (!flags[static_cast<std::size_t>(k)])
            free.append(k);
    }
    if (!free.isEmpty() && free.size() < 4) {
        qsizetype best = 0;
        for (const int k : free)
            best = std::max(best, lengths[static_cast<std::size_t>(k)]);
        for (const int k : free) {
            if (lengths[static_cast<std::size_t>(k)] == best)
                out[4].append(k);
        }
    } else if (!free.isEmpty()) {
        out[4] = tiedBest(lengths);
    }
    const auto flagged = std::count(flags.begin(), flags.end(), true);
    if (flagged == 1)
        out[5] = {static_cast<int>(std::find(flags.begin(), flags.end(), true) - flags.begin())};
    if (flagged == 3)
        out[6] = {static_cast<int>(std::find(flags.begin(), flags.end(), false) - flags.begin())};
    if (!free.isEmpty() && free.size() < 4)
        out[7] = free;

    QSet<QString> questionStems;
    for (const QString &w : words(question)) {
        if (w.size() >= 3)
            questionStems.insert(stem(w));
    }
    std::array<qsizetype, 4> overlap{};
    for (std::size_t k = 0; k < 4; ++k) {
        QSet<QString> stems;
        for (const QString &w : words(options[k])) {
            if (w.size() >= 3)
                stems.insert(stem(w));
        }
        overlap[k] = stems.intersect(questionStems).size();
    }
    if (*std::max_element(overlap.begin(), overlap.end()) > 0)
        out[8] = tiedBest(overlap);

    std::array<QString, 4> first;
    std::array<QString, 4> forms;
    std::array<qsizetype, 4> specific{};
    for (std::size_t k = 0; k < 4; ++k) {
        first[k] = firstWord(options[k]);
        forms[k] = formKey(options[k]);
        specific[k] = specificity(options[k]);
    }
    out[9] = oddOne(first);
    out[10] = oddOne(forms);
    if (*std::max_element(specific.begin(), specific.end()) > 0)
        out[11] = tiedBest(specific);
    return out;
}

} // namespace

bool CueFigures::isOverLimit(const CueFigure &figure) const
{
    const double limit = kRuleShare * static_cast<double>(entryCount);
    return figure.strict > limit || figure.split > limit;
}

CueFigures measureCues(const QList<BankEntry> &entries)
{
    CueFigures figures;
    figures.entryCount = entries.size();
    for (const RuleName &name : kRules) {
        figures.rules.append(
            {QString::fromUtf16(name.rule), QString::fromUtf16(name.title), 0, 0.0});
    }
    for (const BankEntry &entry : entries) {
        const Options options = {entry.optionA, entry.optionB, entry.optionC, entry.optionD};
        const int key = static_cast<int>(rightOption(entry));
        if (key < 0)
            continue;
        bool longest = true;
        for (std::size_t k = 0; k < 4; ++k) {
            if (static_cast<int>(k) != key &&
                options[k].size() >= options[static_cast<std::size_t>(key)].size())
                longest = false;
        }
        if (longest)
            ++figures.keyStrictlyLongest;
        const std::array<Picks, 12> picks = rulePicks(entry.question, options);
        for (std::size_t r = 0; r < picks.size(); ++r) {
            const Picks &tied = picks[r];
            if (!tied.contains(key))
                continue;
            figures.rules[static_cast<qsizetype>(r)].split +=
                1.0 / static_cast<double>(tied.size());
            if (tied.size() == 1)
                ++figures.rules[static_cast<qsizetype>(r)].strict;
        }
    }
    // 30 * count // 112, as the script computes it.
    figures.longestLimit = static_cast<int>(30 * entries.size() / 112);
    return figures;
}

} // namespace zant
