#pragma once

#include <QImage>

class QIODevice;

// A PNG read whole at its own depth (16 bits a channel stay 16), through Qt's reader, for HDR
// pictures, which are tone-mapped from all their bits. A null picture when it cannot be had so (the
// ordinary reading then takes the file); the device is left where it was in that case.
QImage readDeepPng(QIODevice &device);
