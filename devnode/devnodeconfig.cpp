/*
 * Reads a data directory's settings file once and answers typed queries about it afterwards.
 * Loading splits each line into key and value, looks the key up in a fixed table, and lets the
 * kind found there decide whether the value is acceptable. Accepted values stay text and are
 * converted again on each read; the getters rely on the check made while parsing and on being
 * asked for a key of the matching kind.
 */
#include "devnodeconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>

namespace {

enum class Kind { Seconds, Count, Port, ExitCode, Flag, Choice, Literal, Path, Command };

// choices lists the allowed words separated by single spaces, so a choice can't contain a space
// itself. It is null for the other kinds.
struct KnownKey {
    const char* key;
    Kind kind;
    const char* choices;
};

// A key missing here is skipped by parse without an entry in problems(), so a new setting needs
// its row before a getter can see it.
const KnownKey known_keys[] = {
    {"rpcport", Kind::Port, nullptr},
    {"start_height", Kind::Count, nullptr},
    {"headers_ahead", Kind::Count, nullptr},
    {"catchup_seconds", Kind::Seconds, nullptr},
    {"block_interval", Kind::Seconds, nullptr},
    {"exit_after", Kind::Seconds, nullptr},
    {"exit_code", Kind::ExitCode, nullptr},
    {"ignore_term", Kind::Flag, nullptr},
    {"term_exit_code", Kind::ExitCode, nullptr},
    {"term_delay", Kind::Seconds, nullptr},
    {"ignore_stop", Kind::Flag, nullptr},
    {"rpc_warmup", Kind::Seconds, nullptr},
    {"rpc_delay", Kind::Seconds, nullptr},
    {"rpc_answer", Kind::Choice, "normal invalid_json wrong_shape"},
    {"rpc_blocks", Kind::Literal, nullptr},
    {"rpc_headers", Kind::Literal, nullptr},
    {"getblockchaininfo_file", Kind::Path, nullptr},
    {"getpeerinfo_file", Kind::Path, nullptr},
    {"client_fail", Kind::Choice, "none getblockchaininfo getpeerinfo all"},
    {"client_fail_code", Kind::ExitCode, nullptr},
    {"client_output_bytes", Kind::Count, nullptr},
    {"client_rpcport", Kind::Port, nullptr},
    {"client_log", Kind::Path, nullptr},
    {"client_delay", Kind::Seconds, nullptr},
    {"peers", Kind::Choice, "simulated none local_only fixed hostile"},
    {"emit_whitespace", Kind::Flag, nullptr},
    {"emit_cr", Kind::Flag, nullptr},
    {"emit_crlf", Kind::Flag, nullptr},
    {"emit_invalid_utf8", Kind::Flag, nullptr},
    {"long_line", Kind::Count, nullptr},
    {"script_file", Kind::Path, nullptr},
    {"flood_lines", Kind::Count, nullptr},
    {"flood_exit", Kind::Flag, nullptr},
    {"spawn", Kind::Command, nullptr},
    {"silent", Kind::Flag, nullptr},
    {"detach", Kind::Choice, "0 1 fast"},
};

const KnownKey* known_key(const QString& key) {
    for (const KnownKey& key_info : known_keys) {
        if (key == QLatin1String(key_info.key))
            return &key_info;
    }
    return nullptr;
}

// The brackets make the value an array that fromJson can take as a document: 100 becomes [100].
// The size check turns away an empty value, which gives [], and 1,2, which gives two elements. On
// failure out is left as it was.
bool parse_literal(const QString& value, QJsonValue* out) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + value.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return false;
    if (out)
        *out = doc.array().at(0);
    return true;
}

} // namespace

DevnodeConfig DevnodeConfig::load(const QString& datadir) {
    DevnodeConfig config;
    config.path_ = QDir(datadir).absoluteFilePath(QStringLiteral("quarnel.conf"));
    QFile file(config.path_);
    if (file.open(QIODevice::ReadOnly)) {
        config.found_ = true;
        config.parse(file.readAll());
    }
    return config;
}

void DevnodeConfig::parse(const QByteArray& content) {
    int number = 0;
    for (const QByteArray& raw : content.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        // A section header is skipped but doesn't scope what follows: keys under it count like the
        // others.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // -1 means no equals sign and 0 an empty key. The split is at the first one, so a value
        // may contain more.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!known_key(key))
            continue;
        if (accept(key, value)) {
            values_.insert(key, value);
        } else {
            // The last line for a key decides, even a bad one: rpcport=9000 followed by rpcport=0
            // leaves rpcport unset rather than at 9000.
            values_.remove(key);
            problems_ << QStringLiteral("line %1: ignoring %2=%3 (invalid value)")
                             .arg(number)
                             .arg(key, value);
        }
    }
}

bool DevnodeConfig::accept(const QString& key, const QString& value) const {
    const KnownKey* known = known_key(key);
    bool ok = false;
    switch (known->kind) {
    case Kind::Seconds: {
        const double v = value.toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0;
    }
    case Kind::Count: {
        const qint64 v = value.toLongLong(&ok);
        return ok && v >= 0;
    }
    case Kind::Port: {
        const int v = value.toInt(&ok);
        return ok && v >= 1 && v <= 65535;
    }
    case Kind::ExitCode: {
        const int v = value.toInt(&ok);
        return ok && v >= 0 && v <= 255;
    }
    case Kind::Flag:
        return value == QLatin1String("0") || value == QLatin1String("1");
    case Kind::Choice:
        return QString::fromLatin1(known->choices).split(QLatin1Char(' ')).contains(value);
    case Kind::Literal:
        return value == QLatin1String("absent") || value == QLatin1String("simulated") ||
               parse_literal(value, nullptr);
    case Kind::Path:
        return !value.isEmpty();
    case Kind::Command:
        return !QProcess::splitCommand(value).isEmpty();
    }
    return false;
}

QString DevnodeConfig::text(const QString& key, const QString& fallback) const {
    return values_.value(key, fallback);
}

QStringList DevnodeConfig::arguments(const QString& key) const {
    return QProcess::splitCommand(values_.value(key));
}

double DevnodeConfig::seconds(const QString& key, double fallback) const {
    return has(key) ? values_.value(key).toDouble() : fallback;
}

// Also serves ports, exit codes and flags, which are whole numbers. A stored 1.5 from a seconds
// key would come back as 0, not as the fallback.
qint64 DevnodeConfig::count(const QString& key, qint64 fallback) const {
    return has(key) ? values_.value(key).toLongLong() : fallback;
}

QJsonValue DevnodeConfig::literal(const QString& key) const {
    QJsonValue value(QJsonValue::Undefined);
    const QString raw = values_.value(key);
    // An unset key gives an empty string here, which parse_literal refuses, so value stays
    // undefined. simulated also gives undefined; has() or text() tells these cases apart.
    if (raw != QLatin1String("absent") && raw != QLatin1String("simulated"))
        parse_literal(raw, &value);
    return value;
}
