// Which thread is the main one: the thread that runs `main`, where the event loop runs.
#pragma once

bool isMainThread();
