/* A JACK client that does nothing but clear its two output ports each
   period: what any client costs on this server, measured beside the program
   by idle_cost.py --floor. Started as "jack_floor_client keys" it is instead
   a MIDI source that sends nothing (client "keys", port "midi_out"), the
   keyboard of a user's rig for idle_cost.py --midi-source. */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static jack_port_t* ports[2];
static jack_port_t* midi;
static volatile sig_atomic_t done;

static int process(jack_nframes_t frames, void* arg) {
  (void)arg;
  if (midi) {
    jack_midi_clear_buffer(jack_port_get_buffer(midi, frames));
    return 0;
  }
  for (int i = 0; i < 2; ++i) memset(jack_port_get_buffer(ports[i], frames), 0, frames * sizeof(float));
  return 0;
}

static void finish(int sig) {
  (void)sig;
  done = 1;
}

int main(int argc, char** argv) {
  const int keys = argc > 1 && strcmp(argv[1], "keys") == 0;
  jack_client_t* client = jack_client_open(keys ? "keys" : "floor", JackNoStartServer, NULL);
  if (!client) {
    fprintf(stderr, "no JACK server\n");
    return 1;
  }
  if (keys) {
    midi = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ports[0] = ports[1] = midi;
  } else {
    ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  jack_set_process_callback(client, process, NULL);
  signal(SIGTERM, finish);
  signal(SIGINT, finish);
  if (!ports[0] || !ports[1] || jack_activate(client)) {
    fprintf(stderr, "the client could not start\n");
    return 1;
  }
  while (!done) pause();
  jack_client_close(client);
  return 0;
}
