// Starting programs with argument lists, and words that only look like the forbidden calls.
#include <QProcess>
// system("in a comment") and popen( are not calls.
/* sh -c "neither is this" */
void a() { QProcess::startDetached(QStringLiteral("feh"), {QStringLiteral("--bg-fill"), QStringLiteral("a.bmp")}); }
void b() { auto env = QProcess::systemEnvironment(); (void)env; }
struct Settings {
    bool system = false;
};
struct FileSystem {
    Settings *settings;
    bool query(int) { return settings->system; }
};
void c(FileSystem &fs) { fs.query(1); }
void d(FileSystem *fs) { (void)fs->settings->system; }
