package teatimer;

import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Form;
import javax.microedition.midlet.MIDlet;

/** Says when the tea has brewed for three minutes. */
public class TeaTimer extends MIDlet implements Runnable {
    private static final long BREWING_MILLISECONDS = 3 * 60 * 1000;

    private Form form;

    protected void startApp() {
        if (form == null) {
            form = new Form("Tea Timer");
            form.append("Brewing...\n");
            new Thread(this).start();
        }
        Display.getDisplay(this).setCurrent(form);
    }

    protected void pauseApp() {}

    protected void destroyApp(boolean unconditional) {}

    public void run() {
        try {
            Thread.sleep(BREWING_MILLISECONDS);
            form.append("Your tea is ready.");
        } catch (InterruptedException e) {
            form.append("Stopped.");
        }
    }
}
