/*
 * Measures how far the wording of a question bank gives its right answers away, inside one entry
 * and between entries. measureCues asks rulePicks which options each rule would choose for an
 * entry and credits the rule when the key is among them. Rules are matched by position alone, so
 * kRules, the array from rulePicks and figures.rules must keep one order. findCrossCues compares
 * entries with one another, by word roots and by shared options, and sorts its finds in
 * kCrossRules order. Nothing is kept between calls except the compiled patterns, which are static
 * and built on first use.
 */
#include "bank_cues.h"

#include "bank_files.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

namespace zant {

using namespace Qt::StringLiterals;

namespace {

constexpr double kRuleShare = 0.30;

// The same patterns as check_cues.py, on lower-case text. "исключительно" is
// the adverb; "исключительное право" is a term of the law and does not count.
const QRegularExpression &restrictingPattern()
{
    // The lookarounds stand in for \b, which without the Unicode option knows ASCII word
    // characters alone and finds no edges in Cyrillic text. The letter ё is listed apart because
    // its code lies outside а-я.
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
    // The iterator moves in the loop header; matches do not overlap, so each piece of text is
    // counted once per pattern.
    qsizetype n = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

QStringList words(const QString &text)
{
    // Lower-casing comes first because the pattern holds small letters alone. Digits and Latin
    // letters separate words and are dropped: "Статья 1350" gives just "статья".
    QStringList out;
    for (auto it = wordPattern().globalMatch(text.toLower()); it.hasNext();)
        out.append(it.next().captured());
    return out;
}

// A crude stem: enough to match "патентного" with "патентный".
QString stem(const QString &word)
{
    // A word shorter than five letters is returned whole; "право" and "правовой" both become
    // "право".
    return word.left(5);
}

using Options = std::array<QString, 4>;
using Picks = QList<int>;

// The result is never empty: with scores {40, 25, 40, 10} it is {0, 2}, and with four equal scores
// it is all four indexes. A caller for whom a score of zero means "no cue" has to check for that
// first.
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
    // A sorted copy gives the length at the wanted place, and the indexes come from the unsorted
    // original. For {50, 40, 40, 10} ranks 1 and 2 both give {1, 2}; for {50, 50, 40, 10} rank 1
    // gives {0, 1}, the same as the longest.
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
        // At most one index can pass, so the first hit is final. Keys {a, a, b, a} give index 2,
        // while {a, a, b, b} give nothing.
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
    // Digits and number words weigh the same: "20 лет" and "двадцать лет" each count one number.
    const qsizetype numbers = countMatches(digits, low) + countMatches(numberWords, low);
    const qsizetype items = low.count(u',') + low.count(u';') + countMatches(conjunctions, low);
    // A plain sum without weights: "ст. 1350, п. 2" has two numbers, two references and one comma,
    // which makes 5.
    return numbers + countMatches(references, low) + items;
}

// The grammatical shape of an option as far as it shows in the form: the
// ending of its first word and whether it is a clause with commas.
QString formKey(const QString &text)
{
    const QStringList all = words(text);
    // The last two letters of the first word carry its case or verb form: "Патентного ведомства,
    // суда" gives "го|,". An option without a Cyrillic word, such as "1350", falls back to its
    // first character and gives "1|".
    const QString ending = all.isEmpty() ? text.left(1) : all.constFirst().right(2);
    return ending + (text.contains(u',') ? u"|,"_s : u"|"_s);
}

QString firstWord(const QString &text)
{
    // Punctuation stays attached to the word, so "Да, если" gives "да," and differs from a plain
    // "да".
    return text.simplified().section(u' ', 0, 0).toLower();
}

// One rule's English name and Russian title, kept as UTF-16 literals so that the table can be
// constexpr.
struct RuleName
{
    const char16_t *rule;
    const char16_t *title;
};

// The place of a row is the rule's index: out[n] in rulePicks must belong to row n here, and
// nothing checks that they agree.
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
        // Negated lengths let tiedBest, which looks for the largest score, find the shortest
        // options.
        negated[k] = -lengths[k];
        flags[k] = hasRestricting(options[k]);
    }
    std::array<Picks, 12> out;
    out[0] = tiedBest(lengths);
    out[1] = tiedBest(negated);
    out[2] = nthRank(lengths, 1);
    // Of four options the third longest is the second shortest, hence rank 2 for this rule.
    out[3] = nthRank(lengths, 2);

    Picks free;
    for (int k = 0; k < 4; ++k) {
        if (!flags[static_cast<std::size_t>(k)])
            free.append(k);
    }
    // Three cases: with one to three unrestricted options the longest among those is picked, with
    // four the rule is the same as plain longest, and with none it picks nothing. With lengths
    // {60, 45, 45, 30} and a restricting word in the first, best is 45 and the picks are {1, 2}.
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
    // The position of the single true flag is the option's index; with two or more flags the rule
    // has no single option to name.
    if (flagged == 1)
        out[5] = {static_cast<int>(std::find(flags.begin(), flags.end(), true) - flags.begin())};
    if (flagged == 3)
        out[6] = {static_cast<int>(std::find(flags.begin(), flags.end(), false) - flags.begin())};
    // When the options are all with or all without a restricting word, the word tells nothing
    // apart and the rule stays silent.
    if (!free.isEmpty() && free.size() < 4)
        out[7] = free;

    // Sets make a repeated word count once, and words under three letters, mostly prepositions and
    // conjunctions, are left out on both sides.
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
        // intersect() changes stems in place, which does no harm because the set is built anew for
        // each option.
        overlap[k] = stems.intersect(questionStems).size();
    }
    // Without this check four zero scores would tie, and the rule would earn a quarter point for
    // an entry about which it says nothing. The most specific rule below has the same guard.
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

// Lower case, ё as е, words of letters and digits cut to five characters.
QStringList rootSequence(const QString &text)
{
    static const QRegularExpression token(u"[а-яё0-9]+"_s);
    // A list and not a set: holdsSequence compares roots in their order, repeats included.
    QStringList out;
    const QString low = text.toLower().replace(u'ё', u'е');
    for (auto it = token.globalMatch(low); it.hasNext();)
        out.append(stem(it.next().captured()));
    return out;
}

// The roots of the words of four characters or more.
QSet<QString> contentRoots(const QString &text)
{
    // The match is greedy, so a longer word is taken whole before it is cut: "срок действия" gives
    // "срок" and "дейст".
    static const QRegularExpression token(u"[а-яё0-9]{4,}"_s);
    QSet<QString> out;
    const QString low = text.toLower().replace(u'ё', u'е');
    for (auto it = token.globalMatch(low); it.hasNext();)
        out.insert(stem(it.next().captured()));
    return out;
}

bool holdsSequence(const QStringList &sequence, const QStringList &part)
{
    // An empty part would match at any place, so a key without Cyrillic letters or digits would
    // seem to be held by each question.
    if (part.isEmpty())
        return false;
    // The bound keeps sliced() inside the list, and a part longer than the sequence gives no turn
    // at all. The roots must stand next to one another: "срок", "дейст" is found in "какой",
    // "срок", "дейст", "патен" at k = 1.
    for (qsizetype k = 0; k + part.size() <= sequence.size(); ++k) {
        if (sequence.sliced(k, part.size()) == part)
            return true;
    }
    return false;
}

Options optionsOf(const BankEntry &entry)
{
    return {entry.optionA, entry.optionB, entry.optionC, entry.optionD};
}

struct CrossRuleName
{
    const char16_t *rule;
    const char16_t *title;
};

// The index of a row is the number passed to crossCue and also the first sort key of the result.
constexpr std::array<CrossRuleName, 3> kCrossRules = {{
    {u"stem holds a key", u"вопрос содержит ключ другой записи"},
    {u"key roots in a stem", u"корни ключа стоят в вопросе другой записи"},
    {u"key unseen among siblings", u"ключ — единственный вариант, которого нет в записях с "
                                   u"общими вариантами"},
}};

// Here rule is an index into kCrossRules, sources are the entries that give the cue and entry is
// the one whose key is given away.
CrossCue crossCue(std::size_t rule, QList<qsizetype> sources, qsizetype entry)
{
    return {QString::fromUtf16(kCrossRules[rule].rule), QString::fromUtf16(kCrossRules[rule].title),
            std::move(sources), entry};
}

} // namespace

// Works in three passes, one per cross rule. The first looks for a key's roots as an unbroken run
// in another question, the second for most of the key's distinctive roots in any order, the third
// for a key that is missing where its wrong options recur. The passes compare pairs of entries, so
// the time grows with the square of the bank's size.
QList<CrossCue> findCrossCues(const QList<BankEntry> &entries)
{
    const qsizetype count = entries.size();
    QList<CrossCue> found;
    QList<QStringList> stems;
    QList<QSet<QString>> questionRoots;
    for (const BankEntry &e : entries) {
        stems.append(rootSequence(e.question));
        questionRoots.append(contentRoots(e.question));
    }
    // Pairs of source and given-away entry already reported by the first pass; the second skips
    // them, since a question holding the whole key would often meet its weaker test too.
    QSet<std::pair<qsizetype, qsizetype>> holding;
    for (qsizetype j = 0; j < count; ++j) {
        const QStringList key = rootSequence(entries[j].answer);
        for (qsizetype i = 0; i < count; ++i) {
            if (i != j && holdsSequence(stems[i], key)) {
                found.append(crossCue(0, {i}, j));
                holding.insert({i, j});
            }
        }
    }

    // Roots in more than a tenth of the questions (and in three at least)
    // say what the bank is about, not what one key says.
    QHash<QString, qsizetype> frequency;
    // Each element is a set, so this counts questions and not occurrences. as_const keeps the loop
    // from detaching the list.
    for (const QSet<QString> &roots : std::as_const(questionRoots)) {
        for (const QString &r : roots)
            ++frequency[r];
    }
    for (qsizetype j = 0; j < count; ++j) {
        const BankEntry &e = entries[j];
        QSet<QString> own = contentRoots(e.answer);
        // What is left in own are the roots that point to this key: those of its own question, the
        // common ones and those shared with a wrong option are taken away.
        own.subtract(questionRoots[j]);
        for (auto it = frequency.cbegin(); it != frequency.cend(); ++it) {
            // With 112 entries the bound is 11, so a root found in 12 questions is dropped; with
            // 20 entries it is 2, so three questions are enough.
            if (it.value() > std::max<qsizetype>(2, count / 10))
                own.remove(it.key());
        }
        for (const QString &option : optionsOf(e)) {
            if (option != e.answer)
                own.subtract(contentRoots(option));
        }
        // A single root is too little to call a cue.
        if (own.size() < 2)
            continue;
        for (qsizetype i = 0; i < count; ++i) {
            if (i == j || holding.contains({i, j}))
                continue;
            // More than half is needed: both of 2 roots, 2 of 3, 3 of 4. The copy is there because
            // intersect() would shrink own for the questions still to come.
            if (2 * QSet<QString>(own).intersect(questionRoots[i]).size() > own.size())
                found.append(crossCue(1, {i}, j));
        }
    }

    for (qsizetype i = 0; i < count; ++i) {
        const BankEntry &e = entries[i];
        QStringList others;
        for (const QString &option : optionsOf(e)) {
            if (option != e.answer)
                others.append(option);
        }
        QList<qsizetype> siblings;
        QSet<QString> seen;
        for (qsizetype j = 0; j < count; ++j) {
            const Options theirs = optionsOf(entries[j]);
            // Entries are siblings through a wrong option of this entry; sharing the key alone
            // does not make them so.
            const bool shares = std::any_of(others.cbegin(), others.cend(), [&](const QString &o) {
                return std::find(theirs.begin(), theirs.end(), o) != theirs.end();
            });
            if (j == i || !shares)
                continue;
            siblings.append(j);
            // All four options of a sibling go in, its own key included.
            seen.unite(QSet<QString>(theirs.begin(), theirs.end()));
        }
        const bool allSeen = std::all_of(others.cbegin(), others.cend(),
                                         [&](const QString &o) { return seen.contains(o); });
        // Each wrong option recurs among the siblings and the key does not, so a reader of the
        // whole bank can pick the key as the newcomer. If no wrong options were left, allSeen
        // would be true for an empty list, but then there are no siblings either.
        if (!siblings.isEmpty() && allSeen && !seen.contains(e.answer))
            found.append(crossCue(2, siblings, i));
    }

    // Turns the rule's name back into its row number; the names come from crossCue, so the search
    // finds one.
    const auto order = [](const CrossCue &c) {
        return std::find_if(kCrossRules.begin(), kCrossRules.end(),
                            [&c](const CrossRuleName &n) { return c.rule == n.rule; }) -
               kCrossRules.begin();
    };
    std::stable_sort(found.begin(), found.end(), [&](const CrossCue &a, const CrossCue &b) {
        return std::tuple(order(a), a.entry, a.sources) < std::tuple(order(b), b.entry, b.sources);
    });
    return found;
}

bool CueFigures::isOverLimit(const CueFigure &figure) const
{
    // With 112 entries the limit is 33.6: a rule that picks 33 keys is within it, one that picks
    // 34 is over.
    const double limit = kRuleShare * static_cast<double>(entryCount);
    return figure.strict > limit || figure.split > limit;
}

CueFigures measureCues(const QList<BankEntry> &entries)
{
    CueFigures figures;
    figures.entryCount = entries.size();
    // The rows are made before any entry is read, so that index r below addresses the same rule in
    // picks and in figures.rules.
    for (const RuleName &name : kRules) {
        figures.rules.append(
            {QString::fromUtf16(name.rule), QString::fromUtf16(name.title), 0, 0.0});
    }
    for (const BankEntry &entry : entries) {
        const Options options = {entry.optionA, entry.optionB, entry.optionC, entry.optionD};
        // An entry whose answer equals no option gives -1 and adds to no rule, though it still
        // counts in entryCount.
        const int key = static_cast<int>(rightOption(entry));
        if (key < 0)
            continue;
        bool longest = true;
        for (std::size_t k = 0; k < 4; ++k) {
            // An option as long as the key is enough to clear the flag, hence >= and not >.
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
            // A key among three tied picks earns 1/3, the chance of guessing it from them. A sole
            // pick adds 1 here and also counts as strict.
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
