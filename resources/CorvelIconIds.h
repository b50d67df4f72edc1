#pragma once
// The program's icon resources by id. The browser names a node's icon by one
// of these; the windows draw it (app/CorvelIcons.h). Ids below 900 are those
// the object bridges and views name; the 900s stand in for the icons a
// desktop shell would give its own items.
enum CorvelIconId : int {
  kIconNone = 0,
  kIconTarrowBank = 102,   // a bank file of the program's own format
  kIconQvxBank = 104,      // a bank of the older samplers
  kIconQvxRomBank = 105,   // a ROM bank of the older samplers
  kIconK6Bank = 106,       // a bank of the oldest format
  kIconObjectFolder = 142, // a folder of presets, samples or multisetups
  kIconMultisetup = 152,
  kIconPreset = 153,
  kIconSample = 154,
  kIconSamplerMemory = 156,
  kIconLinks = 199,
  kIconNoObject = 277,     // the none row of an item picker
  kIconZoomIn = 285,       // the waveform buttons' zoom steps
  kIconZoomOut = 287,
  kIconVoiceProcessing = 241,
  kIconAuditionPlay = 327, // the audition's Play button
  kIconPlayFromStart = 328,
  kIconAuditionStop = 331, // the audition's Stop button
  kIconVoicesZones = 338,
  kIconRomSample = 402,    // a sample that lives in a ROM and cannot be edited
  kIconZoomAll = 403,      // the whole waveform in view
  kIconDesktop = 901,
  kIconComputer = 902,
  kIconDriveFixed = 903,
  kIconDriveRemovable = 904,
  kIconDriveCd = 905,
  kIconFolderClosed = 906,
  kIconFolderOpen = 907,
  kIconAudioFile = 908,
  kIconLibrary = 909,
};
