#include "question_bank.h"

#include <QtGlobal>

namespace zant {

void QuestionBank::appendEntry(const BankEntry &entry)
{
    m_question.append(entry.question);
    m_a.append(entry.optionA);
    m_b.append(entry.optionB);
    m_c.append(entry.optionC);
    m_d.append(entry.optionD);
    m_answer.append(entry.answer);
    m_index.append(m_appended++);
}

BankEntry QuestionBank::entryAt(qsizetype position) const
{
    Q_ASSERT(position >= 0 && position < size());
    return BankEntry{m_question.at(position), m_a.at(position), m_b.at(position),
                     m_c.at(position),        m_d.at(position), m_answer.at(position)};
}

void QuestionBank::removeEntryAt(qsizetype position)
{
    Q_ASSERT(position >= 0 && position < size());
    m_question.removeAt(position);
    m_a.removeAt(position);
    m_b.removeAt(position);
    m_c.removeAt(position);
    m_d.removeAt(position);
    m_answer.removeAt(position);
    m_index.removeAt(position);
}

const QStringList &QuestionBank::list(List which) const
{
    switch (which) {
    case List::Question:
        return m_question;
    case List::A:
        return m_a;
    case List::B:
        return m_b;
    case List::C:
        return m_c;
    case List::D:
        return m_d;
    case List::Answer:
        break;
    }
    return m_answer;
}

} // namespace zant
