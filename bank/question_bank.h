#pragma once

#include <QString>
#include <QStringList>

namespace zant {

// One question: its text, the four option texts for the letters A to D, and
// a copy of the right option's text.
struct BankEntry
{
    QString question;
    QString optionA;
    QString optionB;
    QString optionC;
    QString optionD;
    QString answer;

    friend bool operator==(const BankEntry &, const BankEntry &) = default;
};

// The pool of questions not yet asked: six parallel lists, one per field of
// BankEntry. Position p of every list belongs to the same entry, so the lists
// only ever change together.
class QuestionBank
{
public:
    enum class List
    {
        Question,
        A,
        B,
        C,
        D,
        Answer
    };

    // Adds the entry's six texts at the end of the six lists.
    void appendEntry(const BankEntry &entry);

    // The entry at a 0-based position; the caller keeps the position below
    // the number of entries left.
    BankEntry entryAt(qsizetype position) const;

    // Removes the entry at a 0-based position from all six lists; the entries
    // behind it move up one place.
    void removeEntryAt(qsizetype position);

    // The entry's index in the bank as it was built (0 for the first one
    // appended), which stays with the entry while the ones before it go.
    int entryIndexAt(qsizetype position) const { return m_index.at(position); }

    // Entries left. The test run never asks (it knows the number from its own
    // counter); tests and guards do.
    qsizetype size() const { return m_question.size(); }
    bool isEmpty() const { return m_question.isEmpty(); }

    // One whole list, in position order.
    const QStringList &list(List which) const;

private:
    QStringList m_question;
    QStringList m_a;
    QStringList m_b;
    QStringList m_c;
    QStringList m_d;
    QStringList m_answer;
    QList<int> m_index;
    int m_appended = 0;
};

} // namespace zant
