// Level-won markers: each marks its level won (record flag, saved key) when its scene starts.
// Two families, Won_Level_N and Prefs_Level_N, that behave the same.
#pragma once

#include "runtime/object/behaviour.h"

/// Sets the record's flag for `level` (1 to 4), writes its key as 1 and saves.
void mark_level_won(int level);

class Won_Level_1 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(1); }
};
class Won_Level_2 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(2); }
};
class Won_Level_3 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(3); }
};
class Won_Level_4 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(4); }
};
class Prefs_Level_1 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(1); }
};
class Prefs_Level_2 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(2); }
};
class Prefs_Level_3 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(3); }
};
class Prefs_Level_4 : public rt::Behaviour {
public:
    void on_start() override { mark_level_won(4); }
};
