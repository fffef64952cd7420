#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zant {

// A secret typed by someone (a password, a code, its UTF-8 bytes): held in
// one buffer of its own, never copied behind the owner's back, and
// overwritten when it goes, whichever way the code leaves the scope.
//
// Qt's containers share their buffers, and overwriting a shared one would
// detach it and leave the original behind: the constructors therefore make
// a deep copy into a fresh buffer, and the caller wipes what it passed in
// (or lets it go as soon as possible) where it owns it.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArrayView bytes);
    // The text's UTF-8 bytes; the text itself is not touched.
    static SecretBytes fromText(QStringView text);
    ~SecretBytes() { wipe(); }

    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    QByteArrayView view() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Overwrites the bytes now and empties the secret.
    void wipe();

private:
    QByteArray m_bytes;
};

// The same for a text while it is still text (a box's contents).
class SecretText
{
public:
    SecretText() = default;
    explicit SecretText(QStringView text);
    ~SecretText() { wipe(); }

    SecretText(SecretText &&other) noexcept;
    SecretText &operator=(SecretText &&other) noexcept;
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    // A view of the characters; it must not outlive the secret.
    QStringView view() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    SecretBytes toUtf8() const;

    void wipe();

private:
    QString m_text;
};

// Overwrites the bytes of a buffer the caller owns alone, and empties it.
void wipeBuffer(QByteArray &bytes);
void wipeBuffer(QString &text);

} // namespace zant
