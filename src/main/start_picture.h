#pragma once

#include "picture/picture_holder.h"

#include <QSize>
#include <QString>

#include <optional>

struct Platform;

// The picture start-up is going to load and the target size it composes it for.
struct StartPicture {
    QString path;
    QSize target;
};

// What start-up is most likely to load, told from the settings file's first line, its entry at the
// stored position and the command line, without building the history, so that decoding can begin
// while the window is still being made. nullopt when start-up loads nothing, or when telling would
// cost more than a fraction of start-up (a position far down a long history). A wrong guess costs
// only a decode: start-up asks for what it really needs, and the guess is then dropped.
std::optional<StartPicture> likelyStartPicture(const Platform &platform);

// The size a picture is drawn at for a target size, for the loader's thread: it works on copies.
PictureHolder::DrawSize drawSizeFor(int xx, int yy);
