#include "frontend/gameplay.hpp"

std::int32_t gameplay::count = 0;
