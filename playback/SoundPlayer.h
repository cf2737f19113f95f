// Sound output over SDL2: range play of an in-memory WAV image and
// continuous play streamed from the WAV file.
#pragma once

class RangeSound;
class MMBoardFile;
