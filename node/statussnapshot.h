#pragma once

#include <QString>

// The supervisor's status fields as they stood at one instant.
struct StatusSnapshot {
    int block = 0;
    int peers = 0;
    bool synced = false;
    QString sync_message;
};
