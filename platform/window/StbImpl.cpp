// The picture writer for screenshots, compiled once. Pictures are read by
// PictureDecoder (libpng, libjpeg-turbo), never by stb.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
