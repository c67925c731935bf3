// The single-header picture libraries, compiled once. Pictures can come
// from the network (the cross-promotion tiles), so the decoder only knows
// the formats the game shows and refuses pictures larger than it draws.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 8192
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
