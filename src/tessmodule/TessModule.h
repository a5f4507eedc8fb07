#pragma once
// The narrow C interface of the module that holds every call into Tesseract
// (libzendrasolt_tesseract.so). zendrasolt_ocr loads it with dlopen on the first
// reading, so that a run that reads no legend numbers never loads Tesseract and
// the libraries it depends on. Plain C types only: the two sides meet through
// dlsym by these names.
extern "C" {

typedef struct ZsTessEngine ZsTessEngine;

// An engine for English text restricted to `characters`, one line of text at a
// time; null when it cannot be set up (the English data is missing). Not safe to
// call from two threads at once: some of the recogniser's settings are process-wide.
typedef ZsTessEngine* ZsTessCreate(const char* characters);
// Reads an 8-bit grey image as a line of text (`singleBlock` 0) or a block (1):
// the UTF-8 text, to be freed with ZsTessFreeText; null when nothing was read.
typedef char* ZsTessRead(ZsTessEngine* engine, const unsigned char* grey, int width, int height,
                         int bytesPerLine, int singleBlock);
// The mean confidence (0..100) of the last reading.
typedef int ZsTessConfidence(ZsTessEngine* engine);
typedef void ZsTessFreeText(char* text);
typedef void ZsTessDestroy(ZsTessEngine* engine);

ZsTessCreate zs_tess_create;
ZsTessRead zs_tess_read;
ZsTessConfidence zs_tess_confidence;
ZsTessFreeText zs_tess_free_text;
ZsTessDestroy zs_tess_destroy;
}
