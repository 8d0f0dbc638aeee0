/*
 * Caches the picture in a function-local static; a null image means it has not loaded yet, so a
 * failed load is retried on the next call.
 */
#include "platform/ProjectPictures.h"

#include "platform/ResourceFolder.h"

namespace {
QImage& kept() {
    static QImage picture;
    return picture;
}
} // namespace

QImage ProjectPictures::Vantler() {
    if (kept().isNull())
        kept().load(ResourceFolder::File(QStringLiteral("Vantler.png")), "PNG");
    return kept();
}

void ProjectPictures::ResetForTests() {
    kept() = QImage();
}
