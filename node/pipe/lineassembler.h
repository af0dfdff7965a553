#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstring>

// Cuts a byte stream into lines. LF, CR LF and a lone CR each end a line (CR LF yields an
// extra empty line, which the reader skips like any blank one). A line longer than
// max_line bytes is cut into pieces, at a UTF-8 character boundary, so memory stays bounded.
class LineAssembler {
public:
    static constexpr int max_line = 64 * 1024;

    // Calls sink(const char* data, int size, bool cut) for each line, without its line end;
    // cut is set on a piece of an over-long line that the next piece goes on from.
    template <class Sink> void feed(const char* data, std::size_t size, Sink&& sink) {
        const char* p = data;
        const char* const end = data + size;
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (eol == nullptr)
                eol = end;
            if (const void* cr = std::memchr(p, '\r', eol - p))
                eol = static_cast<const char*>(cr);
            if (eol == end) {
                keep(p, end, sink);
                return;
            }
            if (partial_.isEmpty() && eol - p <= max_line) {
                sink(p, static_cast<int>(eol - p), false);
            } else {
                keep(p, eol, sink);
                sink(partial_.constData(), partial_.size(), false);
                partial_.clear();
            }
            p = eol + 1;
        }
    }

    // End of stream: a last line without line end still counts.
    template <class Sink> void finish(Sink&& sink) {
        if (!partial_.isEmpty())
            sink(partial_.constData(), partial_.size(), false);
        partial_.clear();
    }

private:
    template <class Sink> void keep(const char* p, const char* end, Sink& sink) {
        while (p < end) {
            // A line of exactly max_line bytes is whole: cut only once a byte lies beyond.
            const int room = max_line - partial_.size();
            if (end - p <= room) {
                partial_.append(p, static_cast<int>(end - p));
                return;
            }
            partial_.append(p, room);
            p += room;
            const int cut = utf8_cut(partial_);
            sink(partial_.constData(), cut, true);
            partial_.remove(0, cut);
        }
    }

    // The longest prefix that does not end inside a multi-byte character.
    static int utf8_cut(const QByteArray& s) {
        int cut = s.size();
        for (int back = 1; back <= 3 && back <= s.size(); ++back) {
            const auto c = static_cast<unsigned char>(s[s.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back)
                cut = s.size() - back;
            break;
        }
        return cut;
    }

    QByteArray partial_;
};
