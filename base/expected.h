#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zant {

// Why something could not be done: a sentence for the person at the screen,
// in Russian, with the reason. It never holds a secret.
struct Failure
{
    QString message;
};

// Either a value or the error that stands in its place: what writers,
// readers and checks give back instead of a flag beside a message. The error
// is a Failure unless the caller needs more than a sentence (a fault with
// the line it is on, worded by each tool in its own language).
//
//     Expected<Record> r = parse(bytes);
//     if (!r)
//         return Failure{r.error()};
//     use(r.value());
template <typename T = void, typename E = Failure> class [[nodiscard]] Expected
{
public:
    Expected(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Expected(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }

    // A Failure's message, empty when there is a value, so that a test's
    // message argument may name it either way; any other error only when
    // !hasValue().
    decltype(auto) error() const
    {
        if constexpr (std::is_same_v<E, Failure>) {
            static const QString none;
            const Failure *failure = std::get_if<1>(&m_state);
            return failure ? failure->message : none;
        } else {
            return std::get<1>(m_state);
        }
    }

private:
    std::variant<T, E> m_state;
};

// Done, or the error that stopped it.
template <typename E> class [[nodiscard]] Expected<void, E>
{
public:
    Expected() = default;
    Expected(E error)
        : m_error(std::move(error))
    {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // A Failure's message, empty when done; any other error only when
    // !hasValue().
    decltype(auto) error() const
    {
        if constexpr (std::is_same_v<E, Failure>) {
            static const QString none;
            return m_error ? m_error->message : none;
        } else {
            return *m_error;
        }
    }

private:
    std::optional<E> m_error;
};

} // namespace zant
