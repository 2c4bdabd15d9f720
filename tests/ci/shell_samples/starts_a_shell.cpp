// Each line below starts a program in a way the check must refuse.
#include <QProcess>
#include <cstdio>
#include <cstdlib>
void a() { std::system("feh --bg-fill picture.bmp"); }
void b() { FILE *f = popen("gsettings get x y", "r"); (void)f; }
void c() { QProcess::startDetached("/bin/sh", {"-c", "xfconf-query"}); }
void d() { QProcess p; p.startCommand("swaymsg output * bg x fit"); }
void e() { ::system("rm x"); }
