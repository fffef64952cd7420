#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace zant {

// Why something could not be done: a sentence for the person at the screen,
// in Russian, with the reason. It never holds a secret.
struct Failure
{
    QString message;
};

// Either a value or the failure that stands in its place: what writers,
// readers and checks give back instead of a flag beside a message.
//
//     Expected<Record> r = parse(bytes);
//     if (!r)
//         return Failure{r.error()};
//     use(r.value());
template <typename T = void> class [[nodiscard]] Expected
{
public:
    Expected(T value)
        : m_state(std::move(value))
    {}
    Expected(Failure failure)
        : m_state(std::move(failure))
    {}

    bool hasValue() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T &value() const & { return std::get<T>(m_state); }
    T &value() & { return std::get<T>(m_state); }
    T &&value() && { return std::get<T>(std::move(m_state)); }

    // The failure's message; empty when there is a value, so that a test's
    // message argument may name it either way.
    const QString &error() const
    {
        static const QString none;
        const Failure *failure = std::get_if<Failure>(&m_state);
        return failure ? failure->message : none;
    }

private:
    std::variant<T, Failure> m_state;
};

// Done, or the failure that stopped it.
template <> class [[nodiscard]] Expected<void>
{
public:
    Expected() = default;
    Expected(Failure failure)
        : m_failure(std::move(failure.message))
        , m_failed(true)
    {}

    bool hasValue() const { return !m_failed; }
    explicit operator bool() const { return hasValue(); }

    // The failure's message; empty when done.
    const QString &error() const { return m_failure; }

private:
    QString m_failure;
    bool m_failed = false;
};

} // namespace zant
