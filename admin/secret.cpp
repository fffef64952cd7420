#include "secret.h"

#include <QStringView>
#include <sodium.h>
#include <utility>

namespace zant {

void wipeBuffer(QByteArray &bytes)
{
    // data() would detach a shared buffer and overwrite only the copy.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes.clear();
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

void wipeBuffer(QString &text)
{
    if (!text.isEmpty() && !text.isDetached())
        text.clear();
    if (!text.isEmpty())
        sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

SecretBytes::SecretBytes(QByteArrayView bytes)
    : m_bytes(bytes.data(), bytes.size())
{}

SecretBytes SecretBytes::fromText(QStringView text)
{
    QByteArray utf8 = text.toUtf8();
    SecretBytes secret(utf8);
    wipeBuffer(utf8);
    return secret;
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, QByteArray()))
{}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::exchange(other.m_bytes, QByteArray());
    }
    return *this;
}

void SecretBytes::wipe()
{
    wipeBuffer(m_bytes);
}

SecretText::SecretText(QStringView text)
    : m_text(text.data(), text.size())
{}

SecretText::SecretText(SecretText &&other) noexcept
    : m_text(std::exchange(other.m_text, QString()))
{}

SecretText &SecretText::operator=(SecretText &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_text = std::exchange(other.m_text, QString());
    }
    return *this;
}

SecretBytes SecretText::toUtf8() const
{
    return SecretBytes::fromText(m_text);
}

void SecretText::wipe()
{
    wipeBuffer(m_text);
}

} // namespace zant
