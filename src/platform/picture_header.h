// The size of a picture read from its file's header, before anything is decoded.
#pragma once

#include <string>

// The size of the picture a file's first bytes describe, read from its header without decoding
// anything (a PNG, BMP, GIF or JPEG file, known by its signature whatever its name says): so that
// a picture about to be placed can be decoded no larger than it will be drawn. False for another
// format, a header cut short or a size of 0.
bool PictureSizeFromHeader(const std::string& FileName, int& Width, int& Height);
