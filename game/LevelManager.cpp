#include "game/LevelManager.h"
