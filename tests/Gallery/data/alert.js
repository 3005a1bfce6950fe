// Shown by the gallery: a box with the program's release.
alert('Hello from ' + provider.release, 'Gallery', 'info');
