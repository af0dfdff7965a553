// Drives the unpacked or installed Windows package from outside, as a user would: starts its
// quarnel-node.exe, finds its window, presses Start and Stop with real mouse input and reads
// the screen. It runs from the package's folder on the package's own DLLs and plugins, and
// lays out a window of its own, never shown, to know where the logo, the buttons and the
// console are. Installed by its setup program (PACKAGE_INSTALLED set), it also reads the
// shortcuts and the uninstall entry, and starts the dashboard where the shortcut does.
// tests/package_demo.sh and tests/package_setup.sh set the stage.
#include "ui/consoleoutput.h"
#include "ui/displaysetup.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

namespace {

struct Process {
    DWORD pid;
    DWORD parent;
    QString image; // full path, "/" separated
};

QList<Process> processes() {
    QList<Process> all;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return all;
    PROCESSENTRY32W p{};
    p.dwSize = sizeof p;
    for (BOOL more = Process32FirstW(snap, &p); more; more = Process32NextW(snap, &p)) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.th32ProcessID);
        wchar_t image[MAX_PATH * 4];
        DWORD size = MAX_PATH * 4;
        if (h && QueryFullProcessImageNameW(h, 0, image, &size))
            all << Process{
                p.th32ProcessID, p.th32ParentProcessID,
                QDir::fromNativeSeparators(QString::fromWCharArray(image, static_cast<int>(size)))};
        if (h)
            CloseHandle(h);
    }
    CloseHandle(snap);
    return all;
}

// File names of the processes running from dir, other than this one.
QStringList running_from(const QString& dir) {
    QStringList names;
    for (const Process& p : processes()) {
        const QFileInfo image(p.image);
        if (p.pid != GetCurrentProcessId() &&
            !image.absolutePath().compare(dir, Qt::CaseInsensitive))
            names << image.fileName().toLower();
    }
    return names;
}

bool has_child(DWORD parent, const QString& name) {
    for (const Process& p : processes())
        if (p.parent == parent && !QFileInfo(p.image).fileName().compare(name, Qt::CaseInsensitive))
            return true;
    return false;
}

// Full paths of the modules a process has loaded.
QStringList modules(DWORD pid) {
    QStringList paths;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE)
        return paths;
    MODULEENTRY32W m{};
    m.dwSize = sizeof m;
    for (BOOL more = Module32FirstW(snap, &m); more; more = Module32NextW(snap, &m))
        paths << QDir::fromNativeSeparators(QString::fromWCharArray(m.szExePath));
    CloseHandle(snap);
    return paths;
}

HWND window_of(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(hwnd, title, 64);
            if (owner == s->pid && IsWindowVisible(hwnd) &&
                QString::fromWCharArray(title) == QLatin1String("Quarnel Node")) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A real click: the system's own mouse input, at a point of the screen.
void click(const QPoint& at) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input[2] = {};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dx = at.x() * 65535 / (width - 1);
    input[0].mi.dy = at.y() * 65535 / (height - 1);
    input[0].mi.dwFlags =
        MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_LEFTDOWN;
    input[1] = input[0];
    input[1].mi.dwFlags =
        MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_LEFTUP;
    QCOMPARE(SendInput(2, input, sizeof(INPUT)), 2u);
}

// The share of pixels of two images of one size that differ visibly.
double differing(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 1.0;
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            n += qAbs(qRed(p) - qRed(q)) > 40 || qAbs(qGreen(p) - qGreen(q)) > 40 ||
                 qAbs(qBlue(p) - qBlue(q)) > 40;
        }
    return double(n) / (x.width() * x.height());
}

// Whether a row of the dark console holds any drawn text.
bool has_text(const QImage& image, int row) {
    for (int col = 0; col < image.width(); ++col)
        if (qGray(image.pixel(col, row)) > 0x50)
            return true;
    return false;
}

// Pixels close to colour: text drawn in it.
int pixels_of(const QImage& image, const QColor& color) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            n += qAbs(qRed(p) - color.red()) < 24 && qAbs(qGreen(p) - color.green()) < 24 &&
                 qAbs(qBlue(p) - color.blue()) < 24;
        }
    return n;
}

// The colour most pixels of an image have: an empty list's ground, whatever it says.
QRgb most_common(const QImage& image) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> count;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            ++count[x.pixel(col, row)];
    QRgb best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(best))
            best = it.key();
    return best;
}

// The heights and tops of the bands of rows that stand out of an empty list's ground: a
// row of the image belongs to one when a third of its pixels differ from the ground.
QList<QPair<int, int>> bands(const QImage& image, QRgb ground) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    QList<QPair<int, int>> found; // top, height
    int top = -1;
    for (int row = 0; row <= x.height(); ++row) {
        int n = 0;
        for (int col = 0; row < x.height() && col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            n += qAbs(qRed(p) - qRed(ground)) > 3 || qAbs(qGreen(p) - qGreen(ground)) > 3 ||
                 qAbs(qBlue(p) - qBlue(ground)) > 3;
        }
        const bool in_band = row < x.height() && n * 3 > x.width();
        if (in_band && top < 0)
            top = row;
        if (!in_band && top >= 0) {
            found << qMakePair(top, row - top);
            top = -1;
        }
    }
    return found;
}

// Resource types, by number: the RT_ names are narrow strings in this build.
const wchar_t* const icon_type = MAKEINTRESOURCEW(3);
const wchar_t* const icon_group_type = MAKEINTRESOURCEW(14);
const wchar_t* const manifest_type = MAKEINTRESOURCEW(24);

// A program file's resources, read as data: nothing of it runs.
class Resources {
public:
    explicit Resources(const QString& file)
        : module_(LoadLibraryExW(QDir::toNativeSeparators(file).toStdWString().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Resources() {
        if (module_)
            FreeLibrary(module_);
    }
    bool loaded() const { return module_ != nullptr; }

    QByteArray get(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = module_ ? FindResourceW(module_, name, type) : nullptr;
        HGLOBAL data = found ? LoadResource(module_, found) : nullptr;
        if (!data)
            return QByteArray();
        return QByteArray(static_cast<const char*>(LockResource(data)),
                          static_cast<int>(SizeofResource(module_, found)));
    }

    // The first icon group's images, by width (256 is stored as 0), each with its id.
    QMap<int, int> icon_ids() const {
        struct Search {
            const wchar_t* name = nullptr;
            wchar_t buffer[64] = {};
        } search;
        EnumResourceNamesW(
            module_, icon_group_type,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                if (IS_INTRESOURCE(name))
                    s->name = name;
                else
                    s->name = wcsncpy(s->buffer, name, 63);
                return FALSE;
            },
            reinterpret_cast<LONG_PTR>(&search));
        QMap<int, int> ids;
        const QByteArray group = search.name ? get(icon_group_type, search.name) : QByteArray();
        // GRPICONDIR: three words, then 14-byte entries ending in the image's resource id.
        const auto word = [&](int at) {
            return at + 1 < group.size() ? int(uchar(group[at]) | uchar(group[at + 1]) << 8) : 0;
        };
        for (int i = 0; i < word(4); ++i) {
            const int entry = 6 + 14 * i;
            const int width = entry < group.size() ? uchar(group[entry]) : -1;
            ids.insert(width == 0 ? 256 : width, word(entry + 12));
        }
        return ids;
    }

private:
    HMODULE module_;
};

// One string of a program file's version resource, in US English and Unicode.
QString version_string(const QString& file, const QString& key) {
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    QByteArray info(static_cast<int>(size), '\0');
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
        return QString();
    const std::wstring name = (QStringLiteral("\\StringFileInfo\\040904b0\\") + key).toStdWString();
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), name.c_str(), &value, &length) || length == 0)
        return QString();
    return QString::fromWCharArray(static_cast<const wchar_t*>(value)).trimmed();
}

// A known folder of the current user's, "/" separated.
QString known_folder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

// Where a shortcut points and the folder it starts its program in, both "/" separated;
// empty when it can't be read.
struct Shortcut {
    QString target;
    QString working_dir;
};
Shortcut read_shortcut(const QString& file) {
    Shortcut found;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return found;
    IPersistFile* persist = nullptr;
    wchar_t text[MAX_PATH * 2] = {};
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(
            persist->Load(QDir::toNativeSeparators(file).toStdWString().c_str(), STGM_READ))) {
        if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, 0)))
            found.target = QDir::fromNativeSeparators(QString::fromWCharArray(text));
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2)))
            found.working_dir = QDir::fromNativeSeparators(QString::fromWCharArray(text));
    }
    if (persist)
        persist->Release();
    link->Release();
    return found;
}

const wchar_t* const uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel Node";

// A value of the setup's uninstall entry for the current user, as text; null when missing.
QString uninstall_value(const QString& name) {
    const std::wstring value = name.toStdWString();
    union {
        wchar_t text[1024];
        DWORD number;
    } data{};
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, value.c_str(),
                     RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, &data, &size) != ERROR_SUCCESS)
        return QString();
    if (type == REG_DWORD)
        return QString::number(data.number);
    return QString::fromWCharArray(data.text);
}

// The node's data folder, where the shortcuts start the dashboard.
QString data_folder() {
    return known_folder(FOLDERID_RoamingAppData) + QStringLiteral("/Quarnel");
}

bool installed() {
    return qEnvironmentVariableIsSet("PACKAGE_INSTALLED");
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
public:
    static void initMain() {
        // Without its platform plugin Qt would wait on a message box instead of failing.
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (!QFileInfo::exists(QFileInfo(QString::fromWCharArray(self)).absolutePath() +
                               "/platforms/qwindows.dll")) {
            std::fprintf(stderr, "FAIL: the package has no platforms/qwindows.dll\n");
            std::exit(1);
        }
        // As the dashboard's own entry does, so that both lay out alike.
        DisplaySetup::before_application();
    }

private slots:
    void initTestCase() {
        FontSetup::install_substitutes();
        QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 9));
        dir = QCoreApplication::applicationDirPath();
        QVERIFY(QFileInfo::exists(dir + "/quarnel-node.exe"));
    }

    void cleanup() {
        // What the screen showed when it failed.
        const QString shot = qEnvironmentVariable("PACKAGE_SHOT");
        if (QTest::currentTestFailed() && !shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // What Explorer, Task Manager and the file's properties show of the program.
    void version_resource_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("product") << "ProductName"
                                 << "Quarnel Node";
        QTest::newRow("description") << "FileDescription"
                                     << "Quarnel Node";
        QTest::newRow("file version") << "FileVersion" << QUARNEL_VERSION;
        QTest::newRow("product version") << "ProductVersion" << QUARNEL_VERSION;
        QTest::newRow("original name") << "OriginalFilename"
                                       << "quarnel-node.exe";
        QTest::newRow("company") << "CompanyName" << QUARNEL_COMPANY;
        QTest::newRow("copyright") << "LegalCopyright" << QUARNEL_COPYRIGHT;
    }
    void version_resource() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(version_string(dir + "/quarnel-node.exe", key), value);
    }

    // The setup program introduces itself as the program does, with its icon, and asks for
    // no elevation: it installs for the current user only.
    void setup_program_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("product") << "ProductName"
                                 << "Quarnel Node";
        QTest::newRow("description") << "FileDescription"
                                     << "Quarnel Node Setup";
        QTest::newRow("version") << "ProductVersion" << QUARNEL_VERSION;
        QTest::newRow("company") << "CompanyName" << QUARNEL_COMPANY;
        QTest::newRow("copyright") << "LegalCopyright" << QUARNEL_COPYRIGHT;
    }
    void setup_program() {
        const QString setup = qEnvironmentVariable("PACKAGE_SETUP");
        if (setup.isEmpty())
            QSKIP("unpacked from the zip");
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(version_string(setup, key), value);
        const Resources exe(setup);
        QVERIFY(exe.loaded());
        QVERIFY(!exe.icon_ids().isEmpty());
        QVERIFY(exe.get(manifest_type, MAKEINTRESOURCEW(1)).contains("level=\"asInvoker\""));
    }

    // The Start-menu shortcut, and the desktop one asked for when the earlier version was
    // installed: both start the installed program in the node's data folder.
    void shortcuts_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("start menu") << known_folder(FOLDERID_Programs);
        QTest::newRow("desktop") << known_folder(FOLDERID_Desktop);
    }
    void shortcuts() {
        if (!installed())
            QSKIP("unpacked from the zip");
        QFETCH(QString, folder);
        const Shortcut link = read_shortcut(folder + "/Quarnel Node.lnk");
        QCOMPARE(link.target.toLower(), (dir + "/quarnel-node.exe").toLower());
        QCOMPARE(link.working_dir.toLower(), data_folder().toLower());
        QVERIFY(QFileInfo(data_folder()).isDir());
    }

    // What "Apps & features" shows and runs: the installed version, its maker, icon and
    // size, and the uninstaller in the program folder.
    void uninstall_entry() {
        if (!installed())
            QSKIP("unpacked from the zip");
        const QString native = QDir::toNativeSeparators(dir);
        QCOMPARE(uninstall_value("DisplayName"), QStringLiteral("Quarnel Node"));
        QCOMPARE(uninstall_value("DisplayVersion"), QStringLiteral(QUARNEL_VERSION));
        QCOMPARE(uninstall_value("Publisher"), QStringLiteral(QUARNEL_COMPANY));
        QCOMPARE(uninstall_value("DisplayIcon").toLower(),
                 (native + "\\quarnel-node.exe,0").toLower());
        QCOMPARE(uninstall_value("InstallLocation").toLower(), native.toLower());
        QCOMPARE(uninstall_value("UninstallString").toLower(),
                 ('"' + native + "\\uninstall.exe\"").toLower());
        QCOMPARE(uninstall_value("QuietUninstallString").toLower(),
                 ('"' + native + "\\uninstall.exe\" /S").toLower());
        QVERIFY(QFileInfo::exists(dir + "/uninstall.exe"));
        // In KB: the program folder holds some 20 MB.
        const int size_kb = uninstall_value("EstimatedSize").toInt();
        QVERIFY2(size_kb > 10000 && size_kb < 100000, qPrintable(QString::number(size_kb)));
    }

    // The manifest Windows reads before the program runs: no elevation, the Windows versions
    // from 7 to 11, and the DPI awareness Qt itself asks for.
    void manifest() {
        const Resources exe(dir + "/quarnel-node.exe");
        QVERIFY(exe.loaded());
        QXmlStreamReader xml(exe.get(manifest_type, MAKEINTRESOURCEW(1)));
        QString level;
        QString dpi_aware;
        QString dpi_awareness;
        QStringList systems;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("requestedExecutionLevel"))
                level = xml.attributes().value("level").toString();
            else if (xml.name() == QLatin1String("supportedOS"))
                systems << xml.attributes().value("Id").toString().toLower();
            else if (xml.name() == QLatin1String("dpiAware"))
                dpi_aware = xml.readElementText();
            else if (xml.name() == QLatin1String("dpiAwareness"))
                dpi_awareness = xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(level, QStringLiteral("asInvoker"));
        QCOMPARE(systems, QStringList({"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                                       "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                                       "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                                       "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})); // 10, 11
        // Per monitor, version 1: Qt 5 asks for that, and asks nothing of version 2.
        QCOMPARE(dpi_aware, QStringLiteral("true/pm"));
        QCOMPARE(dpi_awareness, QStringLiteral("PerMonitor"));
    }

    // The icon in the program file has an image for every size Windows shows it at, the
    // largest one a 256 px picture.
    void program_icon() {
        const Resources exe(dir + "/quarnel-node.exe");
        QVERIFY(exe.loaded());
        const QMap<int, int> ids = exe.icon_ids();
        QCOMPARE(ids.keys(), QList<int>({16, 20, 24, 32, 40, 48, 64, 256}));
        const QImage large = QImage::fromData(exe.get(icon_type, MAKEINTRESOURCEW(ids.value(256))));
        QCOMPARE(large.size(), QSize(256, 256));
        QVERIFY(large.hasAlphaChannel());
    }

    void runs_from_the_package() {
        // Installed, it runs where its shortcut starts it: the node's data goes there.
        const QString start_dir =
            installed()
                ? read_shortcut(known_folder(FOLDERID_Programs) + "/Quarnel Node.lnk").working_dir
                : dir;
        QVERIFY(!start_dir.isEmpty());
        app.setWorkingDirectory(start_dir);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(dir + "/quarnel-node.exe", QStringList());
        QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
        const DWORD pid = static_cast<DWORD>(app.processId());
        HWND hwnd = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((hwnd = window_of(pid)) != nullptr, 30000);

        // The window as it opens, laid out here again by a twin that opens on the same screen
        // at the same scale: inside the screen's free area, and as many physical pixels as
        // its logical size times the display's scale.
        const qreal scale = qEnvironmentVariableIsSet("PACKAGE_SCALE")
                                ? qEnvironmentVariable("PACKAGE_SCALE").toDouble()
                                : 1.0;
        MainWindow twin;
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        QCOMPARE(twin.devicePixelRatioF(), scale);
        RECT client{};
        RECT outer{};
        RECT work{};
        QVERIFY(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        const QSize expected = twin.size() * scale;
        QTRY_VERIFY(GetClientRect(hwnd, &client) && qAbs(client.right - expected.width()) <= 1 &&
                    qAbs(client.bottom - expected.height()) <= 1);
        QVERIFY(GetWindowRect(hwnd, &outer));
        QVERIFY2(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
                     outer.bottom <= work.bottom,
                 qPrintable(QStringLiteral("%1,%2 %3,%4")
                                .arg(outer.left)
                                .arg(outer.top)
                                .arg(outer.right)
                                .arg(outer.bottom)));
        qInfo("opened at %ldx%ld physical pixels, %dx%d logical", client.right, client.bottom,
              twin.width(), twin.height());
        twin.show();
        QCoreApplication::processEvents();
        POINT origin{0, 0};
        QVERIFY(ClientToScreen(hwnd, &origin));
        const QPoint logical_origin = QPoint(origin.x, origin.y) / scale;
        const auto on_screen = [&](const QRect& r) {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, logical_origin.x() + r.x(), logical_origin.y() + r.y(), r.width(),
                             r.height())
                .toImage();
        };
        const auto area = [&](const char* name) {
            auto* w = twin.findChild<QWidget*>(QLatin1String(name));
            return QRect(w->mapTo(&twin, QPoint()), w->size());
        };
        // Mouse input counts physical pixels.
        const auto centre = [&](const char* name) {
            return QPoint(origin.x, origin.y) + area(name).center() * scale;
        };

        // The logo as the package's PNG draws it.
        QVERIFY(!twin.findChild<QLabel*>("logo_label")->pixmap(Qt::ReturnByValue).isNull());
        const QRect logo = area("logo_label");
        QTRY_VERIFY_WITH_TIMEOUT(differing(on_screen(logo), twin.grab(logo).toImage()) < 0.02,
                                 20000);
        // The icon the window shows comes through the ICO plugin, loaded below; the one
        // Explorer shows is in the program file.
        QVERIFY(!twin.windowIcon().pixmap(32, 32).isNull());
        const std::wstring exe = QDir::toNativeSeparators(dir + "/quarnel-node.exe").toStdWString();
        QVERIFY(ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0) > 0);

        // Every DLL and plugin of the package is loaded, and nothing from outside it but
        // the system's own.
        const QStringList loaded = modules(pid);
        wchar_t windows_dir[MAX_PATH] = {};
        GetSystemWindowsDirectoryW(windows_dir, MAX_PATH);
        const QString system = QDir::fromNativeSeparators(QString::fromWCharArray(windows_dir));
        for (const QString& path : loaded) {
            if (path.startsWith(system + "/", Qt::CaseInsensitive))
                continue;
            QVERIFY2(path.startsWith(dir + "/", Qt::CaseInsensitive), qPrintable(path));
            qInfo().noquote() << "loaded" << path.mid(dir.size() + 1);
        }
        for (const QString& shipped : qEnvironmentVariable("PACKAGE_DLLS").split(' ')) {
            bool found = false;
            for (const QString& path : loaded)
                found = found || !path.compare(dir + "/" + shipped, Qt::CaseInsensitive);
            QVERIFY2(found, qPrintable(shipped + " is shipped but never loaded"));
        }

        // Start: the node runs, and goes on running while its lines fill the console.
        const QRect peers = area("peers_view");
        const QRgb ground = most_common(on_screen(peers));
        const QRect console = area("console");
        const QImage empty_console = twin.grab(console).toImage();
        // The console's last line on the screen: a line's height up from the lowest row
        // that holds text, whether the console has scrolled or not.
        auto* text = twin.findChild<ConsoleOutput*>("console");
        const QRect viewport(text->viewport()->mapTo(&twin, QPoint()), text->viewport()->size());
        const int line_height = text->fontMetrics().lineSpacing();
        const auto last_console_line = [&] {
            const QImage shown = on_screen(viewport);
            int row = shown.height() - 1;
            while (row > 0 && !has_text(shown, row))
                --row;
            return shown.copy(0, row - line_height + 1, shown.width(), line_height);
        };
        click(centre("connect_btn"));
        QTRY_VERIFY_WITH_TIMEOUT(has_child(pid, "vedivuzo.exe"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(differing(on_screen(console), empty_console) > 0.05, 20000);
        QVERIFY(has_child(pid, "vedivuzo.exe"));
        // The node writes into its data directory, the working one, never the program's.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(start_dir + "/.cookie"), 20000);
        if (installed())
            QVERIFY(!QFileInfo::exists(dir + "/.cookie"));

        // The poll brings the peers. Each row is as high as the theme makes it, whatever the
        // font engine does with the direction's colour emoji: a bitmap, an outline or nothing.
        // Rows cut by the list's lower edge are left out. The screen counts physical pixels.
        QList<QPair<int, int>> rows;
        QTRY_VERIFY_WITH_TIMEOUT((rows = bands(on_screen(peers), ground)).size() >= 3, 30000);
        const qreal background =
            (Theme::peer_row_min_height - Theme::peer_row_margin_bottom) * scale;
        const qreal pitch = (Theme::peer_row_min_height + Theme::peers_list_spacing) * scale;
        const qreal off = 2 * scale;
        for (int i = 0; i + 1 < rows.size(); ++i) {
            const QString where = QStringLiteral("row %1: %2 px high at %3, next at %4")
                                      .arg(i)
                                      .arg(rows[i].second)
                                      .arg(rows[i].first)
                                      .arg(rows[i + 1].first);
            QVERIFY2(qAbs(rows[i].second - background) <= off, qPrintable(where));
            QVERIFY2(qAbs(rows[i + 1].first - rows[i].first - pitch) <= off, qPrintable(where));
        }

        // Stop: the node shuts down cleanly, and the console's last line is the green "Daemon
        // stopped cleanly.", which only its exit status 0 gives.
        click(centre("disconnect_btn"));
        QTRY_VERIFY_WITH_TIMEOUT(!has_child(pid, "vedivuzo.exe"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pixels_of(last_console_line(), QColor("#4ADE80")) > 20, 10000);
        const QString shot = qEnvironmentVariable("PACKAGE_SHOT");
        if (!shot.isEmpty())
            on_screen(QRect(QPoint(), twin.size())).save(shot);

        // Start again, then close the window: the dashboard ends and leaves nothing behind.
        click(centre("connect_btn"));
        QTRY_VERIFY_WITH_TIMEOUT(has_child(pid, "vedivuzo.exe"), 20000);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QTRY_COMPARE(running_from(dir), QStringList());
    }

private:
    QString dir;
    QProcess app;
};

QTEST_MAIN(TestPackage)
#include "packagecheck.moc"
