// The cleaning of outside text, on any UTF-8 and any UTF-16: nothing left that hides,
// breaks or reorders a line or draws as nothing inside a number, within its bound, unchanged by a
// second cleaning, and as the plain statement of its rules says. The reader's byte test agrees with
// it.
#include "check.h"
#include "reference.h"

#include "text/outsidetext.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(const char* what, const QString& text) {
    const QString once = OutsideText::clean(text);
    const QString ref = reference::clean(text);
    if (once != ref)
        fuzz::disagree(what, fuzz::visible(once), fuzz::visible(ref));
    if (once.size() > OutsideText::max_chars + 1)
        fuzz::disagree("length bound", QByteArray::number(once.size()), "at most 4097");
    if (OutsideText::clean(once) != once)
        fuzz::disagree("cleaned twice", fuzz::visible(OutsideText::clean(once)),
                       fuzz::visible(once));
    char32_t before = 0;
    for (int i = 0; i < once.size(); ++i) {
        const QChar c = once[i];
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < once.size() && once[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, once[++i]);
        else if (c.isSurrogate())
            fuzz::disagree("broken surrogate left", fuzz::visible(once), "none");
        const QChar::Category cat = QChar::category(cp);
        if (cat == QChar::Other_Format || cat == QChar::Other_Control ||
            cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || cp == 0xFFFC)
            fuzz::disagree("format, control or separator left",
                           fuzz::visible(once) + " U+" + QByteArray::number(uint(cp), 16), "none");
        // Nothing that may draw as nothing between two ASCII characters, such as digits.
        if (cat == QChar::Other_NotAssigned || (QChar::isMark(cp) && before < 0x80))
            fuzz::disagree("unknown code point, or a mark on ASCII or nothing, left",
                           fuzz::visible(once) + " U+" + QByteArray::number(uint(cp), 16), "none");
        before = cp;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const int n = static_cast<int>(size);
    const QString utf8 = QString::fromUtf8(bytes, n);
    check("clean, from UTF-8", utf8);

    // The units as they stand, a byte order mark or a lone surrogate included.
    QString utf16(n / 2, Qt::Uninitialized);
    if (n >= 2)
        std::memcpy(utf16.data(), bytes, static_cast<size_t>(utf16.size()) * 2);
    check("clean, from UTF-16", utf16);

    bool printable = n <= reference::max_chars;
    for (int i = 0; i < n; ++i)
        printable = printable && data[i] >= 0x20 && data[i] < 0x7F;
    if (OutsideText::is_clean(bytes, n) != printable)
        fuzz::disagree("is_clean", QByteArray::number(!printable), QByteArray::number(printable));
    if (printable && OutsideText::clean(utf8) != utf8)
        fuzz::disagree("printable ASCII cleaned", fuzz::visible(OutsideText::clean(utf8)),
                       fuzz::visible(utf8));
    return 0;
}
