#include "node/logclassifier.h"

#include <limits>
#include <string_view>

namespace {

// The first "height=" followed by at least one digit, as the expression height=(\d+) finds it.
int64_t find_height(std::string_view s) {
    constexpr std::string_view key = "height=";
    for (size_t at = s.find(key); at != std::string_view::npos; at = s.find(key, at + 1)) {
        size_t i = at + key.size();
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            continue;
        int64_t value = 0;
        bool too_big = false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (too_big)
                continue;
            value = value * 10 + (s[i] - '0');
            too_big = value > std::numeric_limits<int32_t>::max();
        }
        return too_big ? -1 : value;
    }
    return -1;
}

} // namespace

LogClassifier::Result LogClassifier::classify(const char* line, int size) {
    Result r;
    const std::string_view own(line, static_cast<size_t>(size));
    r.height = find_height(own);

    lowered_.assign(line, static_cast<size_t>(size));
    for (char& c : lowered_)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string_view low(lowered_);

    if (own.find("progress=1.000000") != std::string_view::npos ||
        low.find("synced") != std::string_view::npos ||
        low.find("up to date") != std::string_view::npos)
        r.sync = Sync::Synced;
    else if (low.find("synchronizing") != std::string_view::npos ||
             low.find("catching up") != std::string_view::npos)
        r.sync = Sync::Syncing;

    r.warning = low.find("error:") != std::string_view::npos ||
                low.find("failed") != std::string_view::npos;
    return r;
}
