#include "text/startstep.h"

#include "text/outsidetext.h"

namespace {

const QString kInitMessage = QStringLiteral("init message:");
const QString kVerifying = QStringLiteral("Verifying blocks");

bool is_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Takes the last "N%" or "N %" (N whole, up to 100) out of text.
int take_percent(QString& text) {
    for (int sign = text.lastIndexOf(QLatin1Char('%')); sign > 0;
         sign = text.lastIndexOf(QLatin1Char('%'), sign - 1)) {
        int end = sign;
        if (text[end - 1] == QLatin1Char(' '))
            --end;
        int begin = end;
        while (begin > 0 && is_digit(text[begin - 1]) && end - begin < 3)
            --begin;
        if (begin == end || (begin > 0 && is_digit(text[begin - 1])))
            continue;
        const int value = text.mid(begin, end - begin).toInt();
        if (value > 100)
            continue;
        text.remove(begin, sign + 1 - begin);
        return value;
    }
    return -1;
}

// What is left once the percent is out, without the ellipsis, dots or colon that close it.
QString tidy(QString text) {
    text = text.simplified();
    while (!text.isEmpty() && (text.endsWith(QChar(0x2026)) || text.endsWith(QLatin1Char('.')) ||
                               text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    if (text.size() > StartStep::max_chars)
        text = text.left(StartStep::max_chars - 1).trimmed() + QChar(0x2026);
    return text;
}

StartStep from_rest(QString rest) {
    StartStep step;
    step.percent = take_percent(rest);
    step.text = tidy(rest);
    if (step.text.isEmpty())
        step.percent = -1;
    return step;
}

} // namespace

StartStep StartStep::read(const QString& line) {
    const int init = line.indexOf(kInitMessage);
    if (init >= 0)
        return from_rest(line.mid(init + kInitMessage.size()));
    const int verifying = line.indexOf(kVerifying);
    if (verifying >= 0) {
        StartStep step = from_rest(line.mid(verifying));
        // "Verifying blocks… done" is no step of its own.
        if (step.percent < 0)
            step.text = kVerifying;
        return step;
    }
    return {};
}

StartStep StartStep::from_message(const QString& message) {
    // The message is the node's: cleaned here, as every other text of it is where it enters.
    return from_rest(OutsideText::clean(message));
}
