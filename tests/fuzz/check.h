#pragma once

// How a fuzz target reports that the fast path and the reference disagree: both sides on
// stderr, then abort, so libFuzzer keeps the input in its crash file.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Bytes as C escapes, the middle of long text left out.
inline QByteArray visible(const QByteArray& bytes) {
    QByteArray out;
    auto add = [&out](unsigned char c) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += char(c);
        else
            out += QByteArray("\\x") + QByteArray::number(c, 16).rightJustified(2, '0');
    };
    if (bytes.size() <= 400) {
        for (char c : bytes)
            add(static_cast<unsigned char>(c));
        return out;
    }
    for (char c : bytes.left(160))
        add(static_cast<unsigned char>(c));
    out += "...(" + QByteArray::number(bytes.size() - 320) + " bytes)...";
    for (char c : bytes.right(160))
        add(static_cast<unsigned char>(c));
    return out;
}

inline QByteArray visible(const QString& text) {
    return visible(text.toUtf8());
}

[[noreturn]] inline void disagree(const char* what, const QByteArray& fast,
                                  const QByteArray& reference) {
    std::fprintf(stderr, "DISAGREEMENT: %s\n  fast path: %s\n  reference: %s\n", what,
                 fast.constData(), reference.constData());
    std::abort();
}

} // namespace fuzz
