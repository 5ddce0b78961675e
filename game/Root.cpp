#include "game/Root.h"
