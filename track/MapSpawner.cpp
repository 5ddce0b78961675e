#include "track/MapSpawner.h"
