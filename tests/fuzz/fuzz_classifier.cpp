// The log classifier against the plain statement of its rules, on any bytes: the expression
// height=(\d+) on the decoded line, the 32-bit rule, then the lowered line's tests in order.
// Also the reader's way to it: the line trimmed and cleaned first, then classified.
#include "check.h"
#include "reference.h"

#include "text/daemonline.h"
#include "text/logclassifier.h"

#include <cstddef>
#include <cstdint>

namespace {

QByteArray describe(const LogClassifier::Result& r) {
    return "height=" + QByteArray::number(qint64(r.height)) +
           " sync=" + QByteArray::number(static_cast<int>(r.sync)) +
           " warning=" + QByteArray::number(r.warning);
}

QByteArray describe(const reference::Classified& r) {
    return "height=" + QByteArray::number(qint64(r.height)) +
           " sync=" + QByteArray::number(r.sync) + " warning=" + QByteArray::number(r.warning);
}

void compare(const char* what, const QByteArray& line, const LogClassifier::Result& fast,
             const reference::Classified& ref) {
    if (fast.height != ref.height || static_cast<int>(fast.sync) != ref.sync ||
        fast.warning != ref.warning)
        fuzz::disagree(what, describe(fast) + "\n  line: " + fuzz::visible(line), describe(ref));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const bool open_end : {false, true}) {
        // The classifier's own contract: any UTF-8 bytes.
        compare(open_end ? "classify, open end" : "classify", bytes,
                LogClassifier::classify(bytes.constData(), bytes.size(), open_end),
                reference::classify(QString::fromUtf8(bytes.constData(), bytes.size()), open_end));

        // As the reader hands it a piece: what the console shows is what is classified.
        const DaemonLine line(bytes.constData(), bytes.size(), open_end);
        const reference::Shown shown = reference::show({bytes, open_end});
        const QByteArray text(line.text(), line.text_size());
        if (text != shown.text.toUtf8())
            fuzz::disagree("shown line", fuzz::visible(text), fuzz::visible(shown.text));
        if (line.text_size() > 0)
            compare(open_end ? "reader's piece, cut" : "reader's line", text,
                    LogClassifier::classify(line.text(), line.text_size(), line.open_end()),
                    reference::classify(shown.text, shown.open_end));
    }
    return 0;
}
