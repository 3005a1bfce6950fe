// Shown by the gallery: the user-interface tools' boxes over the preferences and the packs, and the share
// object's progress window for two operations.
UITools.info('Preferences of the program: ' + preferences.exists('Interface') + '; looks: ' + skins.length);
UITools.alert('Nothing was exported: ' + (function () {
  var s = share;
  s.progressCount = 2;
  try { s.Export(context.Library.cases[0].shelves[0].create('book'), 'Book.zip'); } catch (e) { return (e.number >>> 0).toString(16); }
  return 'done';
})());
