// Line assembly, whatever the chunking, against a plain splitter: LF, CR LF and lone CR end a
// line, a line beyond 64 KiB is cut at a UTF-8 boundary, each piece trimmed and cleaned,
// blank ones skipped, and each classified as the reader classifies it.
//
// The input steers itself through its first four bytes, so that small inputs reach the cut:
//   [0] seed of the chunk sizes the stream is fed in
//   [1] % 8: a filler to put into the stream: none, "x", " ", "7", "é", U+200B, "🟢", or "x"
//       past two cuts
//   [2] where, less 'P', the text after the filler stands relative to the cut (in bytes)
//   [3] less ' ': how many bytes of the rest come before the filler
// then the stream's text.
#include "check.h"
#include "reference.h"

#include "pipe/lineassembler.h"
#include "text/daemonline.h"
#include "text/logclassifier.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

struct Line {
    QByteArray text;
    int64_t height;
    int sync;
    bool warning;

    bool operator==(const Line& o) const {
        return text == o.text && height == o.height && sync == o.sync && warning == o.warning;
    }
    QByteArray describe() const {
        return fuzz::visible(text) + " [height=" + QByteArray::number(qint64(height)) +
               " sync=" + QByteArray::number(sync) + " warning=" + QByteArray::number(warning) +
               "]";
    }
};
using Lines = QVector<Line>;

QByteArray stream_of(const uint8_t* data, size_t size, uint32_t* seed) {
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (size < 4) {
        *seed = 1;
        return all;
    }
    *seed = data[0] * 2654435761u | 1;
    static const char* const fillers[] = {
        "", "x", " ", "7", "\xC3\xA9", "\xE2\x80\x8B", "\xF0\x9F\x9F\xA2", "x"};
    const QByteArray unit = fillers[data[1] % 8];
    const int cuts = data[1] % 8 == 7 ? 2 : 1;
    const int offset = int(data[2]) - 'P';
    const QByteArray rest = all.mid(4);
    const int split = std::min<int>(uint8_t(data[3] - ' '), rest.size());
    if (unit.isEmpty())
        return rest;
    const QByteArray head = rest.left(split);
    const int line_start = std::max(head.lastIndexOf('\n'), head.lastIndexOf('\r')) + 1;
    const int fill = cuts * reference::max_line + offset - (head.size() - line_start);
    return head + unit.repeated(std::max(fill, 0) / unit.size()) + rest.mid(split);
}

// Chunk sizes from a small generator: mostly a few bytes, now and then a large read.
class Chunks {
public:
    explicit Chunks(uint32_t seed) : state_(seed | 1) {}
    int next(int left) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const uint32_t r = state_ >> 3;
        int n;
        switch (state_ & 7) {
        case 0:
        case 1:
        case 2:
        case 3:
            n = 1 + r % 16;
            break;
        case 4:
        case 5:
            n = 1 + r % 600;
            break;
        case 6:
            n = 1 + r % 70000;
            break;
        default:
            n = left;
            break;
        }
        return std::max(1, std::min(n, left));
    }

private:
    uint32_t state_;
};

// seed 0: the whole stream in one read.
Lines fast(const QByteArray& stream, uint32_t seed) {
    Lines out;
    auto sink = [&out](const char* p, int n, bool cut) {
        if (n > LineAssembler::max_line)
            fuzz::disagree("piece size", QByteArray::number(n), "at most 65536");
        const DaemonLine line(p, n, cut);
        if (line.text_size() == 0)
            return;
        const LogClassifier::Result r =
            LogClassifier::classify(line.text(), line.text_size(), line.open_end());
        out.append({QByteArray(line.text(), line.text_size()), r.height, static_cast<int>(r.sync),
                    r.warning});
    };
    LineAssembler assembler;
    if (seed == 0) {
        assembler.feed(stream.constData(), static_cast<size_t>(stream.size()), sink);
    } else {
        Chunks chunks(seed);
        for (int at = 0; at < stream.size();) {
            const int n = chunks.next(stream.size() - at);
            assembler.feed(stream.constData() + at, static_cast<size_t>(n), sink);
            at += n;
        }
    }
    assembler.finish(sink);
    return out;
}

Lines slow(const QByteArray& stream) {
    Lines out;
    for (const reference::Piece& piece : reference::split(stream)) {
        const reference::Shown shown = reference::show(piece);
        if (shown.text.isEmpty())
            continue;
        const reference::Classified r = reference::classify(shown.text, shown.open_end);
        out.append({shown.text.toUtf8(), r.height, r.sync, r.warning});
    }
    return out;
}

[[noreturn]] void differ(const char* what, const Lines& a, const Lines& b) {
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto at = [i](const Lines& l) {
        return "line " + QByteArray::number(i) + " of " + QByteArray::number(l.size()) + ": " +
               (i < l.size() ? l[i].describe() : QByteArray("(none)"));
    };
    fuzz::disagree(what, at(a), at(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t seed;
    const QByteArray stream = stream_of(data, size, &seed);
    const Lines chunked = fast(stream, seed);
    const Lines whole = fast(stream, 0);
    if (chunked != whole)
        differ("chunked stream vs one read", chunked, whole);
    const Lines expected = slow(stream);
    if (whole != expected)
        differ("lines", whole, expected);
    return 0;
}
