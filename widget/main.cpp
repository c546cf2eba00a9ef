// quelt-widgets: the widget extension and its host.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fputs("usage: quelt-widgets placeholder|snapshot|timeline|render|complete|serve\n", stderr);
    return 2;
}
