/*
 * Tests that ProjectPictures loads the backdrop from the resource folder on demand, tries again
 * while the file is missing and keeps it once loaded. It also checks that the project's own
 * pictures have the expected sizes and transparency.
 */
#include "platform/ProjectPictures.h"
#include "platform/ResourceFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProjectPicturesGui, BackdropMissingAtFirstIsFoundLaterAndThenKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the resource folder at an empty temporary folder and clears the cache. Both are
    // undone at the end, so the next test loads the real files.
    ResourceFolder::SetPathForTests(dir.path());
    ProjectPictures::ResetForTests();
    EXPECT_TRUE(ProjectPictures::Vantler().isNull());

    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(dir.filePath("Vantler.png"), "PNG"));
    EXPECT_EQ(ProjectPictures::Vantler().size(), QSize(30, 20));

    // Once loaded it is kept, even when the file goes away.
    ASSERT_TRUE(QFile::remove(dir.filePath("Vantler.png")));
    EXPECT_EQ(ProjectPictures::Vantler().size(), QSize(30, 20));
    ResourceFolder::SetPathForTests({});
    ProjectPictures::ResetForTests();
}

TEST(ProjectPicturesGui, TheProjectsOwnPicturesLoadWithAlpha) {
    ProjectPictures::ResetForTests();
    const QImage backdrop = ProjectPictures::Vantler();
    EXPECT_EQ(backdrop.size(), QSize(300, 247));
    const QImage tray(ResourceFolder::File("Vantler_22.png"));
    EXPECT_EQ(tray.size(), QSize(22, 22));
    EXPECT_TRUE(tray.hasAlphaChannel());
    EXPECT_EQ(qAlpha(tray.pixel(0, 0)), 0) << "the tray picture's corners are transparent";
}
