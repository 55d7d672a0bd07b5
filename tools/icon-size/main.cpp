// veyka-icon-size IN OUT SIZE: the program's picture scaled to a square icon of SIZE
// pixels, for the desktop's icon theme. Run by the build, not installed.
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: veyka-icon-size IN OUT SIZE\n");
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[3]).toInt();
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull() || size <= 0) {
        std::fprintf(stderr, "veyka-icon-size: cannot read %s or bad size %s\n", argv[1], argv[3]);
        return 1;
    }
    const QImage icon = picture.convertToFormat(QImage::Format_ARGB32)
                            .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "veyka-icon-size: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
